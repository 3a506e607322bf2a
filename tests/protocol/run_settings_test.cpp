/*
 * Checks that ParseHexBytes reads hex digits of either case, two per byte, and refuses a short
 * text, a trailing blank or a non-digit.
 */
#include <gtest/gtest.h>

#include "base/hex.h"
#include "protocol/run_settings.h"

namespace vantix {
namespace {

TEST(ParseHexBytes, TakesExactlyTheDigitsOfTheCount)
{
    uint8_t out[4] = {};
    EXPECT_TRUE(ParseHexBytes("a55A3cC3", out, 4));
    EXPECT_EQ(out[0], 0xA5);
    EXPECT_EQ(out[3], 0xC3);
    EXPECT_FALSE(ParseHexBytes("A55A3C", out, 4));
    EXPECT_FALSE(ParseHexBytes("A55A3CC3 ", out, 4));
    EXPECT_FALSE(ParseHexBytes("A55A3CG3", out, 4));
}

}  // namespace
}  // namespace vantix
