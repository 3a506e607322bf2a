/*
 * Compares ImageCrc with fixed values and with a bit-by-bit reference, which is itself tied to a
 * fixed value first. Input whose length is not a multiple of 4 is padded with 0xFF, so the
 * comparisons cover odd lengths and unaligned starts.
 */
#include <gtest/gtest.h>

#include <string>

#include "image/image_crc.h"
#include "support/image_builder.h"
#include "support/image_crc_reference.h"

namespace vantix {
namespace {

uint32_t CrcOf(const std::string& text)
{
    return ImageCrc(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(ImageCrc, KnownValues)
{
    EXPECT_EQ(CrcOf("123456789"), 0xD9020D98u);
    EXPECT_EQ(CrcOf("abcd"), 0xA62F1C36u);
    EXPECT_EQ(CrcOf("abc"), 0x6E4026ECu);
    EXPECT_EQ(CrcOf(""), 0xFFFFFFFFu);
}

TEST(ImageCrc, ReferenceAgreesOnKnownValues)
{
    const std::string nine = "123456789";
    EXPECT_EQ(test::ImageCrcBitByBit(reinterpret_cast<const uint8_t*>(nine.data()), nine.size()), 0xD9020D98u);
}

TEST(ImageCrc, PaddingIsWithFFBytes)
{
    // abc padded is abc\xFF: the same value as the four bytes themselves.
    EXPECT_EQ(CrcOf("abc"), CrcOf(std::string("abc\xFF", 4)));
    // The explicit length 4 keeps the NUL; without it the string would end at "abc" and both sides
    // would be equal.
    EXPECT_NE(CrcOf("abc"), CrcOf(std::string("abc\0", 4)));
}

TEST(ImageCrc, MatchesBitByBitForEveryLengthAndAlignment)
{
    const test::Bytes data = test::PseudoRandomBytes(1200, 3);
    for (size_t offset = 0; offset < 4; ++offset) {
        // Lengths go up by 1 until 80, then by 37, from four start alignments.
        for (size_t length = 0; offset + length <= 1100; length += (length < 80 ? 1 : 37)) {
            ASSERT_EQ(ImageCrc(data.data() + offset, length), test::ImageCrcBitByBit(data.data() + offset, length))
                << "offset " << offset << " length " << length;
        }
    }
}

TEST(ImageCrc, MatchesBitByBitOnALargeBuffer)
{
    // The 3 extra bytes leave a partial last word.
    const test::Bytes data = test::PseudoRandomBytes(256 * 1024 + 3, 5);
    EXPECT_EQ(ImageCrc(data.data(), data.size()), test::ImageCrcBitByBit(data.data(), data.size()));
}

}  // namespace
}  // namespace vantix
