// The native simulated device: in this process, unless the daemon runs the test.

#include "support/sim_peer.h"

#include <cstdlib>

#include "sim/sim_device.h"
#include "support/peer_protocol.h"

namespace vantix::test {

namespace {

// Owns the device directly; until a Start has got past parsing its faults there is none, and
// PortName and Report then give empty results.
class CLocalSimPeer : public ISimPeer {
public:
    bool Start(const std::string& faults, uint32_t baudTiming, std::string* error, bool checkVectorTable,
               const std::vector<SSimHeld>& flashHeld) override
    {
        SSimOptions options;
        options.checkVectorTable = checkVectorTable;
        options.flashHeld = flashHeld;
        // Parsed before m_device is touched, so a malformed list leaves a device from an earlier
        // Start in place.
        const auto list = ParseSimFaultList(faults, error);
        if (!list) return false;
        options.faults = *list;
        options.baudTiming = baudTiming;
        m_device = std::make_unique<CSimDevice>(options);
        return m_device->StartOnPty(error);
    }

    std::string PortName() const override { return m_device ? m_device->DevicePath() : std::string(); }

    SSimReport Report(uint32_t stops, int waitMs) override
    {
        if (!m_device) return {};
        // With stops at 0 the report is taken at once. The wait's result is not looked at: after a
        // timeout the report holds whatever the device has by then.
        if (stops) m_device->WaitForStop(waitMs, stops);
        return m_device->Report();
    }

private:
    std::unique_ptr<CSimDevice> m_device;
};

}  // namespace

std::unique_ptr<ISimPeer> MakeSimPeer()
{
    // The variable's presence alone decides, whatever its value.
    if (std::getenv(kEnvPeerControlPort)) return MakeDaemonSimPeer();
    return std::make_unique<CLocalSimPeer>();
}

std::string DaemonFilePath(const std::string& unixPath) { return unixPath; }

}  // namespace vantix::test
