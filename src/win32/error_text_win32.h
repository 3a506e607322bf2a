#pragma once
// The system's own text for a Win32 error code, in UTF-8.

#include <string>

namespace vantix {

std::string SystemErrorText(unsigned long code);

}  // namespace vantix
