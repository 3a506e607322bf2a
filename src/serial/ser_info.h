#pragma once
// SSerInfo: one serial port as the enumeration found it.

#include <string>
#include <string_view>

namespace vantix {

struct SSerInfo {
    std::string strPath;      // device path, e.g. \\.\COM3 or an interface path
    std::string strPort;      // port name such as COM3; empty from the device interfaces
    std::string strFriendly;  // what the operator sees, e.g. "USB Serial Port (COM5)"
    bool bUsb = false;        // the port belongs to a USB device
    std::string strDesc;      // description, e.g. "USB Serial Port"

    bool operator==(const SSerInfo&) const = default;
};

// The text between "(COM" and the first ")" after it, "COM5" for
// "USB Serial Port (COM5)"; empty when there is no "(COM" or no ")" after it.
std::string ComPortInFriendlyName(std::string_view friendly);

}  // namespace vantix
