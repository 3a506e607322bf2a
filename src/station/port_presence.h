#pragma once
// Whether a serial port is there now: a watched port that is plugged in
// appears, and goes away when it is pulled.

#include <string>

namespace vantix::station {

// POSIX: the path names a character device (a link is followed). Windows:
// the system lists the port (COM5, with or without \\.\, in any case).
bool PortPresent(const std::string& name);

}  // namespace vantix::station
