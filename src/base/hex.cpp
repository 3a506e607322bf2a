/*
 * Turns bytes into hexadecimal digits and back, in both directions one nibble at a time through
 * the two digit helpers.
 */
#include "base/hex.h"

namespace vantix {

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char HexDigit(unsigned nibble) { return "0123456789ABCDEF"[nibble & 0x0F]; }

bool ParseHexBytes(std::string_view text, uint8_t* out, size_t count)
{
    if (text.size() != 2 * count) return false;
    // A pass of its own before the first write: a bad last digit must not leave out half filled.
    for (char c : text)
        if (HexDigitValue(c) < 0) return false;
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(HexDigitValue(text[2 * i]) << 4 | HexDigitValue(text[2 * i + 1]));
    return true;
}

std::string HexBytesText(const uint8_t* bytes, size_t count)
{
    std::string text;
    text.reserve(count * 3);
    for (size_t i = 0; i < count; ++i) {
        if (i) text.push_back(' ');
        text.push_back(HexDigit(bytes[i] >> 4));
        // HexDigit masks off the high nibble itself.
        text.push_back(HexDigit(bytes[i]));
    }
    return text;
}

}  // namespace vantix
