#pragma once
// Runs a program to its end with its standard output and error captured,
// for tests that drive the vantix command as an operator would; or starts
// one and kills it midway, as a crash or `kill -9` would end it.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vantix::test {

struct SProcessResult {
    int exitCode = -1;  // -1 when the program could not be started or did not end normally
    std::string out;
    std::string err;
};

// program and args are UTF-8; env holds variables set for the child only.
SProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& env = {});

// A program left running; its output goes nowhere. Killed when destroyed.
class CChildProcess {
public:
    CChildProcess() = default;
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    bool Start(const std::string& program, const std::vector<std::string>& args);
    // The same with its standard output and error in the files named (made
    // anew), which the test may read while the program runs.
    bool Start(const std::string& program, const std::vector<std::string>& args, const std::string& outPath,
               const std::string& errPath);
    // Whether it has ended on its own (without waiting).
    bool Ended();
    // Once Ended(): its exit code; -1 when it did not exit normally.
    int ExitCode() const { return m_exitCode; }
    // Ends it at once, with no chance to clean up (SIGKILL, TerminateProcess),
    // and returns once it is gone and its handles are closed.
    void Kill();

private:
    intptr_t m_process = 0;  // pid or process HANDLE; 0 when none
    bool m_ended = false;
    int m_exitCode = -1;
};

// The path of the running program, to start another copy of it.
std::string ThisProgramPath();

}  // namespace vantix::test
