/*
 * Changes only the 26 ASCII letters, one byte at a time on a copy, so the bytes of UTF-8 sequences
 * pass through untouched.
 */
#include "base/ascii.h"

namespace vantix {

std::string AsciiLower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

std::string AsciiUpper(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

}  // namespace vantix
