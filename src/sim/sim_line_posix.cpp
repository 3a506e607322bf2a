// The simulated device's line on Linux and macOS: a pseudo-terminal master or
// a serial device, raw, non-blocking, with a pipe that wakes the device thread.

#include "sim/sim_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace vantix {

namespace {

using Clock = CSimLine::Clock;

// poll() sleeps in whole milliseconds and may overshoot by a scheduler tick;
// the last stretch before a deadline is spun out instead.
constexpr auto kSpinSpan = std::chrono::microseconds(1500);
// Bytes written to a pseudo-terminal's master reach its slave's queue a
// moment later: the queue must stay empty this long to count as read.
constexpr auto kReadSettle = std::chrono::milliseconds(50);
constexpr auto kReadLook = std::chrono::milliseconds(5);

bool Fail(std::string* error, const std::string& what)
{
    if (error) *error = what + ": " + std::strerror(errno);
    return false;
}

bool MakeRaw(int fd)
{
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return false;
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

int MsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

bool CSimLine::MakeWakePipe(std::string* error)
{
    if (::pipe(m_wake) != 0) return Fail(error, "pipe");
    for (int fd : m_wake) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
    }
    return true;
}

std::unique_ptr<CSimLine> CSimLine::OpenPty(std::string* error)
{
    std::unique_ptr<CSimLine> line(new CSimLine);
    if (!line->MakeWakePipe(error)) return nullptr;
    line->m_fd = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (line->m_fd < 0) return Fail(error, "posix_openpt"), nullptr;
    // A forked program must not inherit the master, or the line would outlive Close().
    if (::fcntl(line->m_fd, F_SETFD, FD_CLOEXEC) != 0 || ::fcntl(line->m_fd, F_SETFL, O_NONBLOCK) != 0)
        return Fail(error, "fcntl"), nullptr;
    if (::grantpt(line->m_fd) != 0 || ::unlockpt(line->m_fd) != 0) return Fail(error, "grantpt/unlockpt"), nullptr;
    char name[128];
    if (::ptsname_r(line->m_fd, name, sizeof name) != 0) return Fail(error, "ptsname_r"), nullptr;
    line->m_path = name;
    if (!MakeRaw(line->m_fd)) return Fail(error, "tcsetattr"), nullptr;
    line->m_heldSlaveFd = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (line->m_heldSlaveFd < 0) return Fail(error, std::string("open ") + name), nullptr;
    return line;
}

std::unique_ptr<CSimLine> CSimLine::OpenDevice(const std::string& path, std::string* error)
{
    std::unique_ptr<CSimLine> line(new CSimLine);
    if (!line->MakeWakePipe(error)) return nullptr;
    line->m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (line->m_fd < 0) return Fail(error, "open " + path), nullptr;
    if (!::isatty(line->m_fd)) {
        errno = ENOTTY;
        return Fail(error, path), nullptr;
    }
    if (!MakeRaw(line->m_fd)) return Fail(error, "tcsetattr " + path), nullptr;
    line->m_path = path;
    return line;
}

CSimLine::~CSimLine()
{
    Close();
    for (int fd : m_wake)
        if (fd >= 0) ::close(fd);
}

bool CSimLine::WaitUntilRead(Clock::time_point deadline)
{
    if (m_heldSlaveFd < 0) return true;
    auto emptySince = Clock::now();
    for (;;) {
        int unread = 0;
        if (::ioctl(m_heldSlaveFd, FIONREAD, &unread) != 0) return false;
        const auto now = Clock::now();
        if (unread > 0) emptySince = now;
        else if (now - emptySince >= kReadSettle) return true;
        if (now >= deadline) return false;
        std::this_thread::sleep_for(kReadLook);
    }
}

void CSimLine::Close()
{
    if (m_heldSlaveFd >= 0) ::close(m_heldSlaveFd);
    if (m_fd >= 0) ::close(m_fd);
    m_heldSlaveFd = -1;
    m_fd = -1;
}

void CSimLine::Wake()
{
    const char byte = 1;
    // The pipe stays readable: every later wait ends at once, too.
    while (::write(m_wake[1], &byte, 1) < 0 && errno == EINTR) {
    }
}

CSimLine::Wait CSimLine::WaitReadable(Clock::time_point deadline)
{
    for (;;) {
        pollfd p[2] = {{m_wake[0], POLLIN, 0}, {m_fd, POLLIN, 0}};
        const int ready = ::poll(p, m_fd >= 0 ? 2 : 1, MsUntil(deadline));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return Wait::Gone;
        }
        if (p[0].revents) return Wait::Woken;
        if (m_fd < 0) return ready == 0 ? Wait::Timeout : Wait::Gone;
        if (p[1].revents & POLLIN) return Wait::Readable;
        if (p[1].revents & (POLLHUP | POLLERR | POLLNVAL)) return Wait::Gone;
        if (Clock::now() >= deadline) return Wait::Timeout;
    }
}

long CSimLine::Read(uint8_t* bytes, size_t max)
{
    if (m_fd < 0) return -1;
    for (;;) {
        const ssize_t n = ::read(m_fd, bytes, max);
        if (n > 0) return static_cast<long>(n);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return 0;
        // 0 from a serial device that polled readable, or EIO: hung up.
        return -1;
    }
}

bool CSimLine::Write(const uint8_t* bytes, size_t count, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t done = 0;
    while (m_fd >= 0 && done < count) {
        const ssize_t n = ::write(m_fd, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (!(n < 0 && errno == EAGAIN)) return false;
        // A host that does not read: wait for room, but not forever.
        const int wait = MsUntil(deadline);
        if (wait == 0) return false;
        pollfd p[2] = {{m_wake[0], POLLIN, 0}, {m_fd, POLLOUT, 0}};
        if (::poll(p, 2, wait) < 0 && errno != EINTR) return false;
        if (p[0].revents) return false;
    }
    return m_fd >= 0;
}

bool CSimLine::SleepUntil(Clock::time_point deadline)
{
    for (;;) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) return true;
        if (left > kSpinSpan) {
            const auto coarse = std::chrono::duration_cast<std::chrono::milliseconds>(left - kSpinSpan);
            pollfd p{m_wake[0], POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(std::max<int64_t>(coarse.count(), 1))) > 0) return false;
            continue;
        }
        std::this_thread::yield();
    }
}

}  // namespace vantix
