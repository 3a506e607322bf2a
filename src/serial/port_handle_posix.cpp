// Serial devices on Linux and macOS: termios in raw mode, with the Windows
// time-out model emulated by poll() against a monotonic clock.

#include "serial/port_handle.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "serial/low_latency.h"

// Low latency is a Linux call; macOS and the BSDs have neither it nor the header.
#if __has_include(<linux/serial.h>)
#include <linux/serial.h>
#endif
#if defined(TIOCGSERIAL) && defined(TIOCSSERIAL) && defined(ASYNC_LOW_LATENCY)
#define VANTIX_HAVE_LOW_LATENCY 1
#endif

namespace vantix {

namespace {

using Clock = std::chrono::steady_clock;

int Fd(intptr_t os) { return static_cast<int>(os); }

// Linux distributions give serial devices to the dialout group: the usual
// reason an operator's open is refused. macOS names another group.
#ifdef __linux__
constexpr const char* kAccessHint =
    " (the user may need to be in the dialout group: sudo usermod -aG dialout USER, then log in again)";
#else
constexpr const char* kAccessHint = "";
#endif

struct SBaudCode {
    int32_t baud;
    speed_t code;
};

constexpr SBaudCode kBaudCodes[] = {
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800},
};

speed_t BaudCode(int32_t baud)
{
    for (const SBaudCode& b : kBaudCodes)
        if (b.baud == baud) return b.code;
    return B115200;
}

int32_t BaudOf(speed_t code)
{
    for (const SBaudCode& b : kBaudCodes)
        if (b.code == code) return b.baud;
    return 0;
}

#ifdef CMSPAR
constexpr tcflag_t kStickParity = CMSPAR;
#else
constexpr tcflag_t kStickParity = 0;  // macOS has no mark or space parity
#endif

tcflag_t DataBitsFlag(uint8_t bits)
{
    switch (bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
    }
}

// Errors after which the device is not coming back: an unplugged adapter, a
// closed pseudo-terminal.
bool MeansGone(int error) { return error == EIO || error == ENXIO || error == ENODEV || error == EBADF; }

int RemainingMs(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

std::string DevicePath(const std::string& name)
{
    return !name.empty() && name[0] == '/' ? name : "/dev/" + name;
}

// A name without a folder is looked for in /dev; when what the operator
// meant is here instead, the words say so.
std::string NotFoundDetail(const std::string& name)
{
    struct stat here {};
    if (name.find('/') != std::string::npos || ::stat(name.c_str(), &here) != 0) return {};
    const std::string looked = "no " + DevicePath(name) + "; ";
    if (S_ISREG(here.st_mode)) return looked + "the file " + name + " here is no serial port";
    if (S_ISDIR(here.st_mode)) return looked + "the folder " + name + " here is no serial port";
    return looked + "to open the " + name + " here, name it ./" + name;
}

#ifdef VANTIX_HAVE_LOW_LATENCY
constexpr int kLowLatencyFlag = ASYNC_LOW_LATENCY;

// The driver's flags through TIOCGSERIAL / TIOCSSERIAL; a set writes back the
// rest of the structure as the driver reports it now.
class CTtySerialFlags : public ISerialFlags {
public:
    explicit CTtySerialFlags(int fd) : m_fd(fd) {}

    int Get(int& flags) override
    {
        serial_struct info{};
        if (::ioctl(m_fd, TIOCGSERIAL, &info) != 0) return errno;
        flags = info.flags;
        return 0;
    }

    int Set(int flags) override
    {
        serial_struct info{};
        if (::ioctl(m_fd, TIOCGSERIAL, &info) != 0) return errno;
        info.flags = flags;
        return ::ioctl(m_fd, TIOCSSERIAL, &info) == 0 ? 0 : errno;
    }

private:
    int m_fd;
};
#endif

}  // namespace

void CPortHandle::PauseAfterClose() { std::this_thread::sleep_for(std::chrono::milliseconds(kClosePauseMs)); }

std::unique_ptr<CPortHandle> CPortHandle::Open(const std::string& cleanedName, SOpenError& error)
{
    auto fail = [&error](OpenFailure kind, int code) {
        error.kind = kind;
        if (kind == OpenFailure::Other) error.systemText = std::strerror(code);
        if (code == EACCES) error.systemText += kAccessHint;
        return nullptr;
    };
    if (cleanedName.empty()) return fail(OpenFailure::NotFound, 0);
    const int fd = ::open(DevicePath(cleanedName).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        switch (code) {
        case ENOENT:
            error.systemText = NotFoundDetail(cleanedName);
            return fail(OpenFailure::NotFound, code);
        case ENODEV: case ENXIO: return fail(OpenFailure::NotFound, code);
        case EBUSY: return fail(OpenFailure::InUse, code);  // another holder's TIOCEXCL
        default: return fail(OpenFailure::Other, code);
        }
    }
    auto closeAndFail = [&](OpenFailure kind, int code) {
        ::close(fd);
        return fail(kind, code);
    };
    // A file or a device that is no terminal has no line to set.
    if (!isatty(fd)) return closeAndFail(OpenFailure::NotSerial, errno);
    // TIOCEXCL keeps other programs out; it does not stop root, but the
    // advisory lock does, and it refuses a second open in this process too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        return closeAndFail(code == EWOULDBLOCK ? OpenFailure::InUse : OpenFailure::Other, code);
    }
    if (::ioctl(fd, TIOCEXCL) != 0) {
        const int code = errno;
        return closeAndFail(code == EBUSY ? OpenFailure::InUse : OpenFailure::SettingsRefused, code);
    }
    std::unique_ptr<CPortHandle> port(new CPortHandle(fd));
#ifdef VANTIX_HAVE_LOW_LATENCY
    // A USB adapter otherwise holds each answer byte for its latency timer
    // (16 ms by default), longer than a whole packet takes on the wire.
    CTtySerialFlags flags(fd);
    const SLowLatency lowLatency = RequestLowLatency(flags, kLowLatencyFlag);
    port->m_latency.lowLatencySet = lowLatency.changed;
    if (lowLatency.refusal)
        port->m_latency.trace = std::string("low latency refused: ") + std::strerror(lowLatency.refusal);
#endif
    return port;
}

CPortHandle::~CPortHandle()
{
    const int fd = Fd(m_os);
#ifdef VANTIX_HAVE_LOW_LATENCY
    // What the adapter had before belongs to it; another program may rely on it.
    CTtySerialFlags flags(fd);
    SLowLatency lowLatency;
    lowLatency.changed = m_latency.lowLatencySet;
    RestoreLowLatency(flags, kLowLatencyFlag, lowLatency);
#endif
    // The exclusive flag belongs to the terminal, not to this descriptor:
    // clear it, or the device stays closed to others after we let go.
    ::ioctl(fd, TIOCNXCL);
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

bool CPortHandle::SetLine(const SLineSettings& line)
{
    // termios has no 4-bit characters, and Windows drivers refuse them too:
    // failing here beats reporting an open line that runs at 8 bits.
    if (line.dataBits < 5 || line.dataBits > 8) return false;
    termios tio{};
    if (::tcgetattr(Fd(m_os), &tio) != 0) return false;
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | kStickParity);
    tio.c_cflag |= DataBitsFlag(line.dataBits);
    switch (line.parity) {
    case Parity::None: break;
    case Parity::Even: tio.c_cflag |= PARENB; break;
    case Parity::Odd: tio.c_cflag |= PARENB | PARODD; break;
    case Parity::Mark: tio.c_cflag |= PARENB | PARODD | kStickParity; break;
    case Parity::Space: tio.c_cflag |= PARENB | kStickParity; break;
    }
    // One and a half stop bits exist only for 5-bit characters, where a UART
    // told to use two gives one and a half.
    if (line.stopBits != StopBits::One) tio.c_cflag |= CSTOPB;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    const speed_t code = BaudCode(line.baud);
    if (::cfsetispeed(&tio, code) != 0 || ::cfsetospeed(&tio, code) != 0) return false;
    return ::tcsetattr(Fd(m_os), TCSANOW, &tio) == 0;
}

bool CPortHandle::QueryLine(SLineSettings& line) const
{
    termios tio{};
    if (::tcgetattr(Fd(m_os), &tio) != 0) return false;
    line.baud = BaudOf(::cfgetospeed(&tio));
    switch (tio.c_cflag & CSIZE) {
    case CS5: line.dataBits = 5; break;
    case CS6: line.dataBits = 6; break;
    case CS7: line.dataBits = 7; break;
    default: line.dataBits = 8; break;
    }
    if (!(tio.c_cflag & PARENB)) line.parity = Parity::None;
    else if (kStickParity && (tio.c_cflag & kStickParity)) line.parity = (tio.c_cflag & PARODD) ? Parity::Mark : Parity::Space;
    else line.parity = (tio.c_cflag & PARODD) ? Parity::Odd : Parity::Even;
    if (!(tio.c_cflag & CSTOPB)) line.stopBits = StopBits::One;
    else line.stopBits = line.dataBits == 5 ? StopBits::OneAndHalf : StopBits::Two;
    return true;
}

void CPortHandle::SetQueueSizes(uint32_t, uint32_t) {}  // the tty layer sizes its own buffers

bool CPortHandle::GetTimeouts(SCommTimeouts& timeouts) const
{
    timeouts = m_timeouts;
    return true;
}

bool CPortHandle::SetTimeouts(const SCommTimeouts& timeouts)
{
    m_timeouts = timeouts;
    return true;
}

void CPortHandle::PurgeInput() { ::tcflush(Fd(m_os), TCIFLUSH); }

void CPortHandle::PurgeOutput() { ::tcflush(Fd(m_os), TCOFLUSH); }

void CPortHandle::ClearErrors() {}  // termios keeps no sticky error state

bool CPortHandle::Write(const uint8_t* data, uint32_t count, uint32_t& written)
{
    written = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(uint64_t(m_timeouts.writeTotalMultiplierMs) * count +
                                                                   m_timeouts.writeTotalConstantMs);
    while (written < count) {
        const ssize_t n = ::write(Fd(m_os), data + written, count - written);
        if (n > 0) {
            written += static_cast<uint32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            m_lost = m_lost || MeansGone(errno);
            return false;
        }
        pollfd p{Fd(m_os), POLLOUT, 0};
        const int ready = ::poll(&p, 1, RemainingMs(deadline));
        if (ready == 0) return true;  // time-out: a short write, as on Windows
        if (ready < 0 && errno != EINTR) return false;
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            m_lost = true;
            return false;
        }
    }
    return true;
}

bool CPortHandle::SetControlLine(ControlLine line, bool asserted, std::string& failure)
{
    int bits = line == ControlLine::Dtr ? TIOCM_DTR : TIOCM_RTS;
    // A pseudo-terminal has no modem lines: Linux answers ENOTTY.
    if (::ioctl(Fd(m_os), asserted ? TIOCMBIS : TIOCMBIC, &bits) == 0) return true;
    const int code = errno;
    m_lost = m_lost || MeansGone(code);
    failure = std::strerror(code);
    return false;
}

bool CPortHandle::GetModemStatus(SModemStatus& status, std::string& failure)
{
    int bits = 0;
    if (::ioctl(Fd(m_os), TIOCMGET, &bits) != 0) {
        const int code = errno;
        m_lost = m_lost || MeansGone(code);
        failure = std::strerror(code);
        return false;
    }
    status.dsr = (bits & TIOCM_DSR) != 0;
    status.cts = (bits & TIOCM_CTS) != 0;
    status.dcd = (bits & TIOCM_CD) != 0;
    status.ri = (bits & TIOCM_RI) != 0;
    return true;
}

ReadResult CPortHandle::ReadByte(uint8_t& byte)
{
    const uint32_t totalMs = m_timeouts.readTotalMultiplierMs + m_timeouts.readTotalConstantMs;
    // All time-outs zero means "wait for a byte", as on Windows.
    const bool forever = totalMs == 0 && m_timeouts.readIntervalMs == 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(totalMs);
    bool hungUp = false;
    for (;;) {
        const ssize_t n = ::read(Fd(m_os), &byte, 1);
        if (n == 1) return ReadResult::Byte;
        if (n < 0 && errno == EINTR) continue;
        // With VMIN and VTIME zero a tty answers "nothing yet" with 0, not EAGAIN.
        if (n < 0 && errno != EAGAIN) {
            m_lost = m_lost || MeansGone(errno);
            return ReadResult::Failed;
        }
        // A hung-up tty (closed pseudo-terminal master, unplugged adapter)
        // also reads 0 while poll() calls it readable: without this the loop
        // would spin until the time-out and report a silent line.
        if (hungUp) {
            m_lost = true;
            return ReadResult::Failed;
        }
        const int wait = forever ? -1 : RemainingMs(deadline);
        if (!forever && wait == 0) return ReadResult::Timeout;
        pollfd p{Fd(m_os), POLLIN, 0};
        const int ready = ::poll(&p, 1, wait);
        if (ready == 0) return ReadResult::Timeout;
        if (ready < 0) {
            if (errno == EINTR) continue;
            return ReadResult::Failed;
        }
        // One more read takes a byte that came before the hang-up.
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) hungUp = true;
    }
}

}  // namespace vantix
