/*
 * Carries the control line over a non-blocking file descriptor, with poll supplying the waits. The
 * constructor finds the device through DaemonPortPath and keeps the descriptor in m_os until the
 * destructor closes it. WriteAll goes on until everything is written or an error throws, while
 * ReadByte gives up quickly so that ReceiveLine can check its deadline.
 */
#include "support/control_line.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace vantix::test {

namespace {

int Fd(intptr_t os) { return static_cast<int>(os); }

}  // namespace

std::string DaemonPortPath(const std::string& comName)
{
    const char* prefix = std::getenv("WINEPREFIX");
    if (!prefix || !*prefix) throw std::runtime_error("serial peer daemon: WINEPREFIX is not set");
    std::string link = std::string(prefix) + "/dosdevices/";
    // Wine's link names are in lower case and a native file system minds the case: COM21 becomes
    // dosdevices/com21.
    for (char c : comName) link.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return link;
}

CControlLine::CControlLine(const std::string& portName)
{
    const std::string path = DaemonPortPath(portName);
    // The daemon has put the line into raw mode; it stays as it is.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("serial peer daemon: cannot open " + path + ": " + std::strerror(errno));
    m_os = fd;
}

CControlLine::~CControlLine() { ::close(Fd(m_os)); }

void CControlLine::WriteAll(const std::string& bytes)
{
    // One write may take part of the bytes or, with the queue full, none; done marks where to go
    // on.
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(Fd(m_os), bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{Fd(m_os), POLLOUT, 0};
            ::poll(&p, 1, 50);
        } else if (!(n < 0 && errno == EINTR)) {
            throw std::runtime_error(std::string("serial peer daemon: write: ") + std::strerror(errno));
        }
    }
}

bool CControlLine::ReadByte(char& c)
{
    pollfd p{Fd(m_os), POLLIN, 0};
    // An interrupted poll counts as no byte too; ReceiveLine simply asks again.
    if (::poll(&p, 1, 20) <= 0) return false;
    const ssize_t n = ::read(Fd(m_os), &c, 1);
    if (n == 0 && (p.revents & POLLHUP)) throw std::runtime_error("serial peer daemon: the control line hung up");
    return n == 1;
}

}  // namespace vantix::test
