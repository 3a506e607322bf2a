#pragma once
// The real Windows operations behind the port enumeration (Windows builds only).

#include <memory>

#include "serial/port_enum_os.h"

namespace vantix {

std::unique_ptr<IPortEnumOs> MakeWin32PortEnumOs();

}  // namespace vantix
