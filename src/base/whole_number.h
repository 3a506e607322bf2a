#pragma once
// Whole numbers as people write them in options, station files, reset steps
// and fault lists: decimal digits and nothing else (no sign, no blank, no
// point), within a range. strtol would take " +5" as 5; a value that reads
// otherwise than it is taken is refused instead.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vantix {

enum class NumberForm : uint8_t {
    Decimal,       // 4096
    DecimalOrHex,  // 4096, or 0x1000 (0X1000): offsets, which people write in hexadecimal
};

// The number `text` writes, from `low` to `high`; nullopt for anything else,
// a number too large for 64 bits included. Leading zeros are taken (007).
std::optional<uint64_t> ParseWholeNumber(std::string_view text, uint64_t low, uint64_t high,
                                         NumberForm form = NumberForm::Decimal);

// The same in the caller's type: ParseWholeNumber<uint32_t>(text, 1, 255).
template <std::unsigned_integral T>
std::optional<T> ParseWholeNumber(std::string_view text, std::type_identity_t<T> low, std::type_identity_t<T> high,
                                  NumberForm form = NumberForm::Decimal)
{
    const std::optional<uint64_t> value = ParseWholeNumber(text, uint64_t{low}, uint64_t{high}, form);
    if (!value) return std::nullopt;
    return static_cast<T>(*value);
}

}  // namespace vantix
