// The simulated device of the serial peer daemon, driven over its control port.

#include "support/sim_peer.h"

#include <fstream>
#include <stdexcept>

#include "support/control_line.h"
#include "support/daemon_peer.h"
#include "support/peer_protocol.h"
#include "support/temp_dir.h"

namespace vantix::test {

namespace {

// Turns each call into one text command on the daemon's control port and its answer back into
// values. The only state kept is the line's prefix and the port from the last Start that
// succeeded, which PortName depends on.
class CDaemonSimPeer : public ISimPeer {
public:
    explicit CDaemonSimPeer(size_t line) : m_on(line ? "ON " + std::to_string(line) + " " : "") {}

    bool Start(const std::string& faults, uint32_t baudTiming, std::string* error, bool checkVectorTable,
               const std::vector<SSimHeld>& flashHeld) override
    {
        // A std::runtime_error in here becomes false with its text in error, whereas Report lets
        // the same exception reach the test.
        try {
            std::string held;
            for (const SSimHeld& bytes : flashHeld) held += " " + FormatHeldFlash(bytes);
            // Fields are told apart by blanks, so an empty fault list goes out as "-" to hold its
            // place: no faults, timing 0 and the vector check give "SIM - 0 check-vectors".
            m_port = AskDaemon(m_on + "SIM " + (faults.empty() ? std::string("-") : faults) + " " + std::to_string(baudTiming) +
                               (checkVectorTable ? " check-vectors" : "") + held);
            return true;
        } catch (const std::runtime_error& e) {
            if (error) *error = e.what();
            return false;
        }
    }

    std::string PortName() const override { return DaemonPortPath(m_port); }

    SSimReport Report(uint32_t stops, int waitMs) override
    {
        const std::string text = AskDaemon(m_on + "SIMREPORT " + std::to_string(stops) + " " + std::to_string(waitMs), waitMs);
        SSimReport report;
        SSimReportFiles files;
        if (!ParseSimReport(text, report, files))
            throw std::runtime_error("serial peer daemon: bad SIMREPORT answer \"" + text + "\"");
        // The answer only names files in the daemon's file system, so each path goes through
        // DaemonFilePath before it is opened here.
        report.session.image = ReadFileBytes(DaemonFilePath(files.image));
        report.flash.bytes = ReadFileBytes(DaemonFilePath(files.flash));
        std::ifstream transcript(DaemonFilePath(files.transcript));
        for (std::string line; std::getline(transcript, line);) report.transcript.push_back(line);
        return report;
    }

private:
    std::string m_on;  // the daemon's prefix for the line's commands
    std::string m_port;
};

}  // namespace

std::unique_ptr<ISimPeer> MakeDaemonSimPeer(size_t line)
{
    DaemonDataPort();  // throws when no daemon runs this program
    return std::make_unique<CDaemonSimPeer>(line);
}

std::vector<std::string> DaemonLines(size_t count)
{
    return SplitWords(AskDaemon("LINES " + std::to_string(count)));
}

std::vector<std::unique_ptr<ISimPeer>> MakeSimPeers(size_t count)
{
    std::vector<std::unique_ptr<ISimPeer>> peers;
    // The lines must exist before peers address them by number, so this is called for its effect
    // and the names are dropped.
    if (RunsUnderDaemon()) DaemonLines(count);
    for (size_t i = 0; i < count; ++i) peers.push_back(RunsUnderDaemon() ? MakeDaemonSimPeer(i) : MakeSimPeer());
    return peers;
}

}  // namespace vantix::test
