#pragma once
// UTF-8 inside, UTF-16 where an interface takes 16-bit characters (ODBC's
// SQLWCHAR on every platform). Anything that is not well-formed becomes
// U+FFFD, so a stray byte never cuts a text short.

#include <string>
#include <string_view>

namespace vantix {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace vantix
