/*
 * Talks over one Winsock TCP connection that lasts as long as the object. Sending repeats until
 * the whole line is out; receiving gathers bytes in m_pending until it holds a line feed and keeps
 * the rest for the next call.
 */
#include "support/loopback_line.h"

#include <winsock2.h>

#include <chrono>
#include <stdexcept>

namespace vantix::test {

namespace {

std::string SocketError(const char* what) { return std::string(what) + ": Winsock error " + std::to_string(WSAGetLastError()); }

}  // namespace

CLoopbackLine::CLoopbackLine(int port)
{
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) throw std::runtime_error(SocketError("socket"));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // The message is built before closesocket, which may replace the value that
        // WSAGetLastError returns.
        const std::string error = SocketError("connect");
        closesocket(s);
        throw std::runtime_error("cannot reach 127.0.0.1:" + std::to_string(port) + ": " + error);
    }
    m_socket = static_cast<intptr_t>(s);
}

CLoopbackLine::~CLoopbackLine()
{
    // The socket is closed first, while Winsock is still started; WSACleanup then balances the
    // constructor's WSAStartup.
    closesocket(static_cast<SOCKET>(m_socket));
    WSACleanup();
}

void CLoopbackLine::SendLine(const std::string& text)
{
    const std::string line = text + "\n";
    for (size_t sent = 0; sent < line.size();) {
        const int n = send(static_cast<SOCKET>(m_socket), line.data() + sent, static_cast<int>(line.size() - sent), 0);
        if (n <= 0) throw std::runtime_error(SocketError("send"));
        sent += static_cast<size_t>(n);
    }
}

std::string CLoopbackLine::ReceiveLine(int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The buffer is searched before the clock is read, so a line that is already here is
        // returned even with a time-out of 0. After "OK\nER" the call returns "OK" and leaves
        // "ER".
        const size_t end = m_pending.find('\n');
        if (end != std::string::npos) {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) throw std::runtime_error("no answer on the line in time");
        // select overwrites the set it is given, so the set is rebuilt in each round.
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(static_cast<SOCKET>(m_socket), &readable);
        // Splits the milliseconds into seconds and microseconds: 2500 ms left gives 2 and 500000.
        timeval wait{static_cast<long>(left.count() / 1000), static_cast<long>(left.count() % 1000 * 1000)};
        if (select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
        char buffer[512];
        const int n = recv(static_cast<SOCKET>(m_socket), buffer, sizeof buffer, 0);
        if (n <= 0) throw std::runtime_error("the line was closed");
        m_pending.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace vantix::test
