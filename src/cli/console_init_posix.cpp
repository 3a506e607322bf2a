#include "cli/console_init.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace vantix::cli {

namespace {
std::atomic<bool> g_interrupted{false};
// A store that took a lock could deadlock when the signal lands in the middle of another access.
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int) { g_interrupted = true; }
}  // namespace

bool ReserveStandardStreams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null < 0) return false;
        // open() returns the lowest free number, normally fd itself since the lower ones are
        // already filled.
        if (null != fd) {
            const bool moved = ::dup2(null, fd) == fd;
            ::close(null);
            if (!moved) return false;
        }
    }
    return true;
}

void InitConsole(int&, char**&) {}

void CatchInterrupts()
{
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool Interrupted() { return g_interrupted; }

void SurviveLostReaders()
{
    ::signal(SIGPIPE, SIG_IGN);
    // A file-size limit is a full disk to a report: a failed write, not the end.
    ::signal(SIGXFSZ, SIG_IGN);
}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }


int TerminalColumns(std::FILE* stream)
{
    winsize size{};
    if (!IsTerminal(stream) || ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

bool FollowsTypedLines(std::FILE* input, std::FILE* screen)
{
    termios mode{};
    struct stat in {}, out {};
    if (!IsTerminal(input) || !IsTerminal(screen) || tcgetattr(fileno(input), &mode) != 0) return false;
    if (fstat(fileno(input), &in) != 0 || fstat(fileno(screen), &out) != 0 || in.st_rdev != out.st_rdev) return false;
    // In line mode a terminal is readable only once a line is whole: its Enter has been echoed by then.
    return (mode.c_lflag & ICANON) && (mode.c_lflag & (ECHO | ECHONL));
}

bool TypedLineWaiting(std::FILE* input)
{
    // Bytes, not readability: an end of input (Ctrl-D) is readable but echoes no line.
    int waiting = 0;
    return ioctl(fileno(input), FIONREAD, &waiting) == 0 && waiting > 0;
}

bool AwaitInput(std::FILE* input, int timeoutMs)
{
    pollfd wanted{fileno(input), POLLIN, 0};
    int ready;
    while ((ready = poll(&wanted, 1, timeoutMs)) < 0 && errno == EINTR) {
    }
    return ready > 0;
}

size_t ReadInput(std::FILE* input, char* buffer, size_t size)
{
    for (;;) {
        const ssize_t n = read(fileno(input), buffer, size);
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) return 0;
    }
}

}  // namespace vantix::cli
