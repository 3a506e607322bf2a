#pragma once
// The latency timer of a USB serial adapter, as its Windows driver keeps it.
// FTDI's driver reads LatencyTimer (REG_DWORD, milliseconds; 16 out of the
// box) from the "Device Parameters" key of each port it made, beside
// PortName, the port's COM name:
//   HKLM\SYSTEM\CurrentControlSet\Enum\FTDIBUS\<VID, PID, serial>\<instance>\Device Parameters
// The adapter holds every byte it receives until its timer expires, so each
// one-byte answer of the boot loader waits up to that long.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "serial/registry_reader.h"

namespace vantix {

inline constexpr const char* kFtdiEnumKey = "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS";
// Above this the operator is advised to lower the setting.
inline constexpr uint32_t kLatencyAdviceAboveMs = 2;

struct SAdapterLatency {
    std::string keyPath;  // the adapter's Device Parameters key
    uint32_t latencyMs = 0;
};

// The setting of the adapter whose port is `portName` ("COM3", "\\.\COM12";
// case does not matter); nullopt when no adapter's key names that port with
// a setting.
std::optional<SAdapterLatency> FindAdapterLatency(IRegistryReader& registry, std::string_view portName);

// What the operator is told about a setting: empty at 2 ms and below.
std::string LatencyAdviceText(std::string_view portName, uint32_t latencyMs);

// Both together, for the open of a port.
std::string AdapterLatencyAdvice(IRegistryReader& registry, std::string_view portName);

}  // namespace vantix
