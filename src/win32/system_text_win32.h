#pragma once
// The system's own words for a Win32 error code, in UTF-8, without the full
// stop and line break that end them.

#include <string>

namespace vantix {

std::string SystemErrorText(unsigned long code);

}  // namespace vantix
