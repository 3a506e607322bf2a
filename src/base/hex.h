#pragma once
// Hexadecimal digits, as the PORT text, the settings and the traces write bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantix {

// 0..15 for 0-9, a-f, A-F; -1 for anything else.
int HexDigitValue(char c);
// The upper-case digit of a nibble (0..15).
char HexDigit(unsigned nibble);
// "01 A1 01 A1": bytes in upper-case hexadecimal, a blank between them.
std::string HexBytesText(const uint8_t* bytes, size_t count);
// Exactly `count` bytes written as 2 * count hexadecimal digits ("0A1B..."),
// without separators. False (and out untouched) for anything else.
bool ParseHexBytes(std::string_view text, uint8_t* out, size_t count);

}  // namespace vantix
