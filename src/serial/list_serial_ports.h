#pragma once
// ListSerialPorts: the serial ports of a Windows machine, found one of three
// ways by the Windows version: device interfaces (2000 and later), a fixed
// list (NT 4), or a scan of the hardware tree in the registry (95, 98, Me).

#include <stdexcept>
#include <vector>

#include "serial/port_enum_os.h"
#include "serial/ser_info.h"

namespace vantix {

// A failed enumeration; what() is the text for the operator.
class CPortListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Empties `list`, then appends one record per port in the order found and
// fills the empty friendly names and descriptions. Throws CPortListError on
// failure; what was appended until then stays, without the defaults.
// Every set and key it opened is released on every way out.
void ListSerialPorts(std::vector<SSerInfo>& list, IPortEnumOs& os);

}  // namespace vantix
