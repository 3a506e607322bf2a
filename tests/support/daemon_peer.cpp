/*
 * Turns the calls of the IPtyPeer interface into text commands for the daemon. CDaemonPeer formats
 * a command and decodes its answer; AskDaemon sends it over the one connection that Control keeps
 * and waits for a single answer line. As the peers and direct callers of AskDaemon share that
 * connection, a command must have its answer before the next one is sent.
 */
#include "support/daemon_peer.h"

#include <cstdlib>
#include <stdexcept>

#include "support/control_line.h"
#include "support/peer_protocol.h"

namespace vantix::test {

namespace {

// Time for the daemon to answer a command that does not wait itself.
constexpr int kAnswerMs = 5000;

class CDaemonPeer : public IPtyPeer {
public:
    explicit CDaemonPeer(std::string dataPort) : m_dataPort(std::move(dataPort)) {}

    std::string DevicePath() const override { return DaemonPortPath(m_dataPort); }

    void Write(const std::vector<uint8_t>& bytes, int delayMs) override
    {
        // Without digits the delay would become the first word after WRITE and be taken for the
        // bytes.
        if (bytes.empty()) return;
        std::string command = "WRITE ";
        command += ToHex(bytes);
        if (delayMs > 0) command.append(" ").append(std::to_string(delayMs));
        Ask(command);
    }

    std::vector<uint8_t> Read(size_t max, int timeoutMs) override
    {
        // The time-out goes out in the command and also lengthens the wait for the answer: for 200
        // ms, AskDaemon waits up to 200 + 5000 ms.
        const std::string hex = Ask("READ " + std::to_string(max) + " " + std::to_string(timeoutMs), timeoutMs);
        std::vector<uint8_t> bytes;
        if (!FromHex(hex, bytes)) throw std::runtime_error("serial peer daemon: bad READ answer \"" + hex + "\"");
        return bytes;
    }

    SLineSettings Line() override
    {
        const std::string text = Ask("LINE?");
        SLineSettings line;
        if (!ParseLine(text, line)) throw std::runtime_error("serial peer daemon: bad LINE? answer \"" + text + "\"");
        return line;
    }

    void Vanish() override { Ask("VANISH"); }
    void Reset() override { Ask("RESET"); }

    std::string Ask(const std::string& command, int commandMs = 0) { return AskDaemon(command, commandMs); }

private:
    std::string m_dataPort;
};

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        throw std::runtime_error(std::string(name) +
                                 " is not set: run this program under wine-serial-peer (tests/support/wine_serial_peer.cpp)");
    return value;
}

// One control connection for the whole program.
CControlLine& Control()
{
    // Opened on first use, so a program that never asks the daemon needs no control port. If
    // opening throws, the pointer stays null and the next call tries again.
    static std::unique_ptr<CControlLine> control;
    if (!control) control = std::make_unique<CControlLine>(Environment(kEnvPeerControlPort));
    return *control;
}

}  // namespace

std::string AskDaemon(const std::string& command, int commandMs)
{
    CControlLine& control = Control();
    control.SendLine(command);
    const std::string answer = control.ReceiveLine(commandMs + kAnswerMs);
    if (answer == "OK") return {};
    // "OK 0A0D" returns "0A0D"; an answer that neither is "OK" nor starts with "OK " throws below.
    if (answer.rfind("OK ", 0) == 0) return answer.substr(3);
    // The cut at 40 characters keeps the digits of a long WRITE out of the message.
    throw std::runtime_error("serial peer daemon: " + command.substr(0, 40) + ": " + answer);
}

std::string DaemonDataPort() { return Environment(kEnvPeerDataPort); }

bool RunsUnderDaemon()
{
    const char* value = std::getenv(kEnvPeerDataPort);
    return value && *value;
}

std::unique_ptr<IPtyPeer> MakeDaemonPeer()
{
    // Each peer gets a fresh data line.
    auto peer = std::make_unique<CDaemonPeer>(DaemonDataPort());
    peer->Reset();
    return peer;
}

}  // namespace vantix::test
