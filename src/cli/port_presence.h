#pragma once
// Whether a serial port is there now: a watched port that is plugged in
// appears, and goes away when it is pulled.

#include <string>

namespace vantix::cli {

// POSIX: the path names a character device (a link is followed). Windows:
// the system knows the device name (COM5, with or without \\.\).
bool PortPresent(const std::string& name);

}  // namespace vantix::cli
