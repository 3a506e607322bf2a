#pragma once
// A line of text to a native helper on 127.0.0.1 (vantix-test-db's control
// line): BSD sockets natively, Winsock under Wine.

#include <cstdint>
#include <string>

namespace vantix::test {

class CLoopbackLine {
public:
    // Connects to the port on 127.0.0.1. Throws std::runtime_error.
    explicit CLoopbackLine(int port);
    ~CLoopbackLine();
    CLoopbackLine(const CLoopbackLine&) = delete;
    CLoopbackLine& operator=(const CLoopbackLine&) = delete;

    // Sends the text and a line feed.
    void SendLine(const std::string& text);
    // The next line, without its end; throws when none comes in `timeoutMs`.
    std::string ReceiveLine(int timeoutMs);

private:
    intptr_t m_socket;
    std::string m_pending;
};

}  // namespace vantix::test
