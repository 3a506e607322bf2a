/*
 * Accumulates the digits in 64 bits and refuses at the first bad character or overflow; the range
 * is checked last.
 */
#include "base/whole_number.h"

#include <limits>

#include "base/hex.h"

namespace vantix {

std::optional<uint64_t> ParseWholeNumber(std::string_view text, uint64_t low, uint64_t high, NumberForm form)
{
    uint64_t base = 10;
    if (form == NumberForm::DecimalOrHex && (text.starts_with("0x") || text.starts_with("0X"))) {
        text.remove_prefix(2);
        base = 16;
    }
    // Also refuses a bare 0x, whose prefix is gone by now.
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        const int digit = base == 16 ? HexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0) return std::nullopt;
        // Tested before multiplying, since a wrapped value could fall back inside the range.
        if (value > (std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(digit)) / base) return std::nullopt;
        value = value * base + static_cast<uint64_t>(digit);
    }
    if (value < low || value > high) return std::nullopt;
    return value;
}

}  // namespace vantix
