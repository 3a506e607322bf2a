// Ports on Windows, from the same enumeration as the dialog's COM list.

#include "serial/list_serial_ports.h"
#include "serial/port_enum_os_win32.h"
#include "serial/port_records.h"

namespace vantix {

std::vector<SPortRecord> ListPorts()
{
    std::vector<SSerInfo> ports;
    ListSerialPorts(ports, *MakeWin32PortEnumOs());
    return PortRecordsOf(ports);
}

}  // namespace vantix
