// Ports on Windows, from the same enumeration as the dialog's COM list.

#include "cli/port_listing.h"

#include "serial/list_serial_ports.h"
#include "serial/port_enum_os_win32.h"

namespace vantix::cli {

SPortTable ListMachinePorts()
{
    std::vector<SSerInfo> ports;
    ListSerialPorts(ports, *MakeWin32PortEnumOs());
    return PortTableOf(ports);
}

}  // namespace vantix::cli
