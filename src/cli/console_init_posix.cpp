/*
 * Puts the process into the state the commands rely on: open descriptors 0 to 2, chosen signal
 * dispositions and one atomic flag. The signal handler does nothing but set that flag, and
 * Interrupted() reads it. Nothing here clears it, so it stays true from the first caught signal
 * on.
 */
#include "cli/console_init.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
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

}  // namespace vantix::cli
