/*
 * Runs a program on the slave side of a pseudo-terminal while the test holds the master. Start
 * forks the program, Type writes to the master, and Pump moves output from it into m_screen.
 * WaitFor and WaitForExit both work by calling Pump in short turns, so the screen only advances
 * while one of them runs. The process is reaped either by WaitForExit or by the destructor.
 */
#include "support/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace vantix::test {

CTerminalSession::CTerminalSession(size_t columns, size_t rows) : m_screen(columns, rows), m_columns(columns), m_rows(rows)
{
}

CTerminalSession::~CTerminalSession()
{
    // WaitForExit sets m_pid to -1 once it has reaped the program, so a number the system may have
    // given to another process is not killed.
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (m_master >= 0) close(m_master);
}

bool CTerminalSession::Start(const std::string& program, const std::vector<std::string>& args, const std::string& dir)
{
    // O_NOCTTY keeps the terminal from becoming the test program's own controlling terminal.
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) return false;
    const char* slaveName = ptsname(m_master);
    if (!slaveName) return false;
    const std::string slave = slaveName;
    winsize size{};
    size.ws_col = static_cast<unsigned short>(m_columns);
    size.ws_row = static_cast<unsigned short>(m_rows);
    // Set before the fork, so the program finds the right size from its first query on.
    if (ioctl(m_master, TIOCSWINSZ, &size) != 0) return false;

    std::vector<std::string> argv0 = {program};
    argv0.insert(argv0.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into argv0's strings, so argv0 must be complete before this loop and stay
    // unchanged until execv.
    for (std::string& a : argv0) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // A session of its own, whose controlling terminal the slave becomes.
        setsid();
        // Opened without O_NOCTTY by a session leader, which on Linux makes it the controlling
        // terminal.
        const int fd = open(slave.c_str(), O_RDWR);
        if (fd < 0) _exit(127);
        termios mode{};
        // The line mode a terminal starts in: lines, echo, CR LF out.
        if (tcgetattr(fd, &mode) == 0) {
            mode.c_lflag |= ICANON | ECHO | ECHOE | ISIG;
            mode.c_iflag |= ICRNL;
            mode.c_oflag |= OPOST | ONLCR;
            tcsetattr(fd, TCSANOW, &mode);
        }
        if (dup2(fd, 0) < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0) _exit(127);
        if (fd > 2) close(fd);
        // A master left open in the program would keep its own terminal from hanging up.
        close(m_master);
        if (chdir(dir.c_str()) != 0) _exit(127);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stream buffers copied
        // from the test program.
        _exit(127);
    }
    m_pid = pid;
    return true;
}

bool CTerminalSession::Type(const std::string& text)
{
    size_t done = 0;
    // A write may take only part of the text, so the rest is sent from where it stopped.
    while (done < text.size()) {
        const ssize_t n = write(m_master, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool CTerminalSession::Pump(int timeoutMs)
{
    if (m_closed) return false;
    pollfd readable{m_master, POLLIN, 0};
    const int ready = poll(&readable, 1, timeoutMs);
    // Nothing to read within the time is not an end: true only means that the terminal still
    // counts as open.
    if (ready <= 0) return true;
    char buffer[4096];
    const ssize_t n = read(m_master, buffer, sizeof buffer);
    // EIO: no one holds the terminal open any more.
    if (n <= 0) {
        if (n < 0 && errno == EINTR) return true;
        m_closed = true;
        return false;
    }
    m_screen.Feed(std::string_view(buffer, static_cast<size_t>(n)));
    return true;
}

bool CTerminalSession::WaitFor(const std::function<bool(const std::vector<std::string>&)>& shown, int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (shown(m_screen.Lines())) return true;
        // The screen is judged once more here, because output may have changed it up to the last
        // moment.
        if (std::chrono::steady_clock::now() >= until || !Pump(50)) return shown(m_screen.Lines());
    }
}

int CTerminalSession::WaitForExit(int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Output is read while waiting, since a program whose terminal buffer is full would block and
    // not end.
    while (Pump(50) && std::chrono::steady_clock::now() < until) {
    }
    if (m_pid <= 0) return -1;
    int status = 0;
    for (;;) {
        const pid_t ended = waitpid(m_pid, &status, WNOHANG);
        if (ended == m_pid) break;
        if (ended < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() >= until) return -1;  // the destructor kills it
        Pump(50);
    }
    m_pid = -1;
    // A program ended by a signal has no exit code and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vantix::test
