/*
 * Runs the master side of a pseudo-terminal on a non-blocking descriptor. The constructor opens
 * the pair, unlocks the slave, notes its path and makes the line raw; only then can a program open
 * the slave and find the line ready. Write and Read try the system call first and poll only when
 * it would block, and Line reads back the settings the slave's user has made. Close sets m_fd to
 * -1, the mark by which the other methods know that the line is gone.
 */
#include "support/pty_master.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace vantix::test {

namespace {

using Clock = std::chrono::steady_clock;

struct SSpeed {
    speed_t code;
    int32_t baud;
};

// Wider than the channel's nine rates, so that a wrong mapping shows as itself.
constexpr SSpeed kSpeeds[] = {
    {B1200, 1200},     {B2400, 2400},     {B4800, 4800},     {B9600, 9600},       {B19200, 19200},
    {B38400, 38400},   {B57600, 57600},   {B115200, 115200}, {B230400, 230400},   {B460800, 460800},
#ifdef B921600
    {B921600, 921600},
#endif
};

// Never negative, because poll takes a negative time as no limit. The rest is cut to whole
// milliseconds: with 0.4 ms left the result is 0 and Read ends.
int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

[[noreturn]] void Fail(const char* what)
{
    throw std::runtime_error(std::string("pseudo-terminal: ") + what + ": " + std::strerror(errno));
}

}  // namespace

CPtyMaster::CPtyMaster()
{
    m_fd = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_fd < 0) Fail("posix_openpt");
    // Neither a forked test program nor Wine may inherit the master: the line
    // would survive Close().
    if (::fcntl(m_fd, F_SETFD, FD_CLOEXEC) != 0 || ::fcntl(m_fd, F_SETFL, O_NONBLOCK) != 0) {
        // The destructor does not run when the constructor throws, so each failure after the open
        // closes the master itself.
        Close();
        Fail("fcntl");
    }
    if (::grantpt(m_fd) != 0 || ::unlockpt(m_fd) != 0) {
        Close();
        Fail("grantpt/unlockpt");
    }
    char name[128];
    if (::ptsname_r(m_fd, name, sizeof name) != 0) {
        Close();
        Fail("ptsname_r");
    }
    m_slavePath = name;
    // On the master this sets the slave's modes: no echo, no line editing and
    // no character translation before the program under test sets its own.
    termios tio{};
    if (::tcgetattr(m_fd, &tio) != 0) {
        Close();
        Fail("tcgetattr");
    }
    ::cfmakeraw(&tio);
    // CLOCAL ignores the modem lines, so opening the slave does not wait for a carrier; CREAD
    // enables the receiver.
    tio.c_cflag |= CLOCAL | CREAD;
    if (::tcsetattr(m_fd, TCSANOW, &tio) != 0) {
        Close();
        Fail("tcsetattr");
    }
}

CPtyMaster::~CPtyMaster() { Close(); }

void CPtyMaster::Close()
{
    if (m_fd >= 0) ::close(m_fd);
    // Makes a second Close harmless, such as the destructor's after an explicit one; the old
    // number may by then belong to another file.
    m_fd = -1;
}

bool CPtyMaster::Write(const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (m_fd >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            // The second is counted anew for each wait, so a slow reader that keeps taking bytes
            // does not make the write fail.
            pollfd p{m_fd, POLLOUT, 0};
            if (::poll(&p, 1, 1000) <= 0) return false;  // a reader that never drains
        } else if (!(n < 0 && errno == EINTR)) {
            return false;
        }
    }
    // An empty write therefore tells whether the master is open.
    return m_fd >= 0;
}

std::vector<uint8_t> CPtyMaster::Read(size_t max, int timeoutMs)
{
    std::vector<uint8_t> bytes;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_fd >= 0 && bytes.size() < max) {
        uint8_t chunk[512];
        // For max = 600 the first read asks for 512 bytes and, if it gets them, the next for the
        // remaining 88.
        const size_t want = std::min(max - bytes.size(), sizeof chunk);
        // Reading comes before the look at the deadline, so even timeoutMs = 0 fetches what is
        // already waiting.
        const ssize_t n = ::read(m_fd, chunk, want);
        if (n > 0) {
            bytes.insert(bytes.end(), chunk, chunk + n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EIO: no one holds the slave open; nothing more can come.
        if (n == 0 || errno != EAGAIN) break;
        const int wait = RemainingMs(deadline);
        if (wait == 0) break;
        pollfd p{m_fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, wait);
        if (ready == 0) break;
        if (ready < 0 && errno != EINTR) break;
        // A hang-up reported together with POLLIN goes round again, so that the last bytes are
        // still read.
        if (ready > 0 && !(p.revents & POLLIN)) break;  // hung up
    }
    return bytes;
}

bool CPtyMaster::Line(SLineSettings& line) const
{
    termios tio{};
    if (m_fd < 0 || ::tcgetattr(m_fd, &tio) != 0) return false;
    // Stays 0 when the speed is not in kSpeeds, so an unlisted rate cannot pass for a listed one.
    line.baud = 0;
    for (const SSpeed& s : kSpeeds)
        if (s.code == ::cfgetospeed(&tio)) line.baud = s.baud;
    switch (tio.c_cflag & CSIZE) {
    case CS5: line.dataBits = 5; break;
    case CS6: line.dataBits = 6; break;
    case CS7: line.dataBits = 7; break;
    default: line.dataBits = 8; break;
    }
#ifdef CMSPAR
    // CMSPAR makes the parity bit constant, and PARODD then chooses its value: set for mark, clear
    // for space.
    const bool stick = (tio.c_cflag & CMSPAR) != 0;
#else
    const bool stick = false;
#endif
    const bool odd = (tio.c_cflag & PARODD) != 0;
    if (!(tio.c_cflag & PARENB)) line.parity = Parity::None;
    else if (stick) line.parity = odd ? Parity::Mark : Parity::Space;
    else line.parity = odd ? Parity::Odd : Parity::Even;
    // CSTOPB knows only one or two stop bits, so OneAndHalf is never reported here.
    line.stopBits = (tio.c_cflag & CSTOPB) ? StopBits::Two : StopBits::One;
    return true;
}

}  // namespace vantix::test
