#pragma once
// The serial ports of this machine as `vantix ports` shows them. One
// definition per platform: port_listing_posix.cpp (libserialport) and
// port_listing_win32.cpp (ListSerialPorts).

#include "cli/port_table.h"

namespace vantix::cli {

// Throws std::runtime_error with the text for the operator when the ports
// cannot be listed.
SPortTable ListMachinePorts();

}  // namespace vantix::cli
