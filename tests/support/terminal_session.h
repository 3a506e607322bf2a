#pragma once
// A program run on a terminal of its own, as an operator runs it: its
// standard streams are a fresh pseudo-terminal in the usual line mode with
// echo, which the test reads as a screen (CTerminalScreen) and types on.
// POSIX only (terminal_session_posix.cpp).

#include <functional>
#include <string>
#include <vector>

#include "support/terminal_screen.h"

namespace vantix::test {

class CTerminalSession {
public:
    CTerminalSession(size_t columns, size_t rows);
    // Kills the program if it still runs.
    ~CTerminalSession();
    CTerminalSession(const CTerminalSession&) = delete;
    CTerminalSession& operator=(const CTerminalSession&) = delete;

    // Starts `program` with `args` in the folder `dir`; false when it cannot.
    bool Start(const std::string& program, const std::vector<std::string>& args, const std::string& dir);
    // Types `text` as the keyboard would (a line ends with "\n").
    bool Type(const std::string& text);
    // Reads what the program shows until `shown` holds for the screen's
    // lines, at most `timeoutMs`; false when it did not, or the program
    // ended first.
    bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& shown, int timeoutMs);
    // Reads what the program shows until it has ended, at most `timeoutMs`:
    // its exit code; -1 when it did not end so (it is killed) or did not exit.
    int WaitForExit(int timeoutMs);
    std::vector<std::string> Lines() const { return m_screen.Lines(); }

private:
    // Reads for at most `timeoutMs`; false once the program has closed the terminal.
    bool Pump(int timeoutMs);

    CTerminalScreen m_screen;
    size_t m_columns, m_rows;
    int m_master = -1;
    int m_pid = -1;
    bool m_closed = false;
};

}  // namespace vantix::test
