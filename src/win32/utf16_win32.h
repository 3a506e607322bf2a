#pragma once
// UTF-8 inside, UTF-16 at the Win32 boundary.

#include <string>
#include <string_view>

namespace vantix {

std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

}  // namespace vantix
