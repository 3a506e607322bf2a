#pragma once
// ASCII case, whatever the C library's locale says.

#include <string>
#include <string_view>

namespace vantix {

std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);

}  // namespace vantix
