#pragma once
// Windows tests only: the registry key of a USB serial adapter's port as
// FTDI's driver writes it (Enum\FTDIBUS\<device>\0000\Device Parameters with
// PortName and LatencyTimer), for as long as the object lives. FTDIBUS goes
// too when the test made it.

#include <cstdint>
#include <string>

namespace vantix::test {

class CFtdiPortEntry {
public:
    // `device` names the adapter ("VID_0403+PID_6001+VANTIX1A"); the latency
    // is stored as a number, or as text when `latencyAsText` (a broken
    // setting). Throws std::runtime_error if the key cannot be written.
    CFtdiPortEntry(const std::string& device, const std::string& portName, uint32_t latencyMs,
                   bool latencyAsText = false);
    ~CFtdiPortEntry();
    CFtdiPortEntry(const CFtdiPortEntry&) = delete;
    CFtdiPortEntry& operator=(const CFtdiPortEntry&) = delete;

private:
    std::wstring m_deviceKey;
};

}  // namespace vantix::test
