/*
 * Talks over one TCP connection that lasts as long as the object. Received bytes collect in
 * m_pending, and ReceiveLine cuts one line per call from it, so whatever follows a line feed waits
 * there for the next call.
 */
#include "support/loopback_line.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace vantix::test {

CLoopbackLine::CLoopbackLine(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // The error text is taken before close, which may change errno. The destructor does not
        // run when a constructor throws, so the descriptor is closed here.
        const std::string error = std::strerror(errno);
        close(fd);
        throw std::runtime_error("cannot reach 127.0.0.1:" + std::to_string(port) + ": " + error);
    }
    m_socket = fd;
}

CLoopbackLine::~CLoopbackLine() { close(static_cast<int>(m_socket)); }

void CLoopbackLine::SendLine(const std::string& text)
{
    const std::string line = text + "\n";
    for (size_t sent = 0; sent < line.size();) {
        // send may take only part of the line. MSG_NOSIGNAL makes a closed connection an error
        // return here instead of a SIGPIPE that would end the program.
        const ssize_t n = send(static_cast<int>(m_socket), line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) throw std::runtime_error(std::string("send: ") + std::strerror(errno));
        sent += static_cast<size_t>(n);
    }
}

std::string CLoopbackLine::ReceiveLine(int timeoutMs)
{
    // One deadline covers all rounds, so a line arriving in pieces does not lengthen the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const size_t end = m_pending.find('\n');
        if (end != std::string::npos) {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) throw std::runtime_error("no answer on the line in time");
        pollfd fd{static_cast<int>(m_socket), POLLIN, 0};
        // A time-out or an interrupted poll returns to the deadline check, which throws.
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[512];
        const ssize_t n = recv(static_cast<int>(m_socket), buffer, sizeof buffer, 0);
        if (n <= 0) throw std::runtime_error("the line was closed");
        m_pending.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace vantix::test
