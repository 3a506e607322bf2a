// The one whole-number parser: what it takes, what it refuses, and where
// its range and 64 bits end.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/whole_number.h"

namespace vantix {
namespace {

TEST(WholeNumber, DigitsAloneWithinTheRange)
{
    const struct {
        std::string text;
        std::optional<uint64_t> value;  // from 0 to 86400
    } cases[] = {
        {"0", 0}, {"5", 5}, {"86400", 86400}, {"007", 7},
        {"86401", std::nullopt},           // above the range
        {"", std::nullopt},  {"+5", std::nullopt}, {"-5", std::nullopt}, {" 5", std::nullopt},
        {"5 ", std::nullopt}, {"5x", std::nullopt}, {"1.5", std::nullopt}, {"1e3", std::nullopt},
        {"0x10", std::nullopt},            // hexadecimal only where asked for
        {std::string("5\0", 2), std::nullopt},
        {"\xD9\xA5", std::nullopt},        // an Arabic-Indic five is no ASCII digit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        EXPECT_EQ(ParseWholeNumber(c.text, 0, 86400), c.value);
    }
    EXPECT_EQ(ParseWholeNumber("0", 1, 255), std::nullopt);  // below the range
}

TEST(WholeNumber, SixtyFourBitsAndNoWrapAround)
{
    EXPECT_EQ(ParseWholeNumber("18446744073709551615", 0, UINT64_MAX), UINT64_MAX);
    // One more would wrap to 0 in a careless parser.
    EXPECT_EQ(ParseWholeNumber("18446744073709551616", 0, UINT64_MAX), std::nullopt);
    EXPECT_EQ(ParseWholeNumber("99999999999999999999999", 0, UINT64_MAX), std::nullopt);
    EXPECT_EQ(ParseWholeNumber("0000000000000000000000042", 0, 100), 42u);
    // In a narrower type the range is the caller's, never the type's wrap.
    EXPECT_EQ(ParseWholeNumber<uint32_t>("4294967296", 0, UINT32_MAX), std::nullopt);
    EXPECT_EQ(ParseWholeNumber<uint32_t>("4294967295", 0, UINT32_MAX), UINT32_MAX);
    EXPECT_EQ(ParseWholeNumber<uint8_t>("255", 1, 255), uint8_t{255});
}

TEST(WholeNumber, HexadecimalAfterItsPrefixWhereAskedFor)
{
    const struct {
        const char* text;
        std::optional<uint64_t> value;  // from 0 to 0x3FFFFF
    } cases[] = {
        {"0x4000", 0x4000}, {"0X4000", 0x4000}, {"0x3fffff", 0x3FFFFF}, {"16384", 16384},
        {"0x400000", std::nullopt}, {"0x", std::nullopt}, {"0x-1", std::nullopt}, {"0x 10", std::nullopt},
        {"x10", std::nullopt}, {"4000h", std::nullopt}, {"0x0x10", std::nullopt}, {"1A", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseWholeNumber(c.text, 0, 0x3FFFFF, NumberForm::DecimalOrHex), c.value);
    }
    EXPECT_EQ(ParseWholeNumber("0x10000000000000000", 0, UINT64_MAX, NumberForm::DecimalOrHex), std::nullopt);
}

}  // namespace
}  // namespace vantix
