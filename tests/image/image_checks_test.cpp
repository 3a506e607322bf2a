/*
 * Pins down where the basic image predicates switch from yes to no. The tests build a good buffer
 * with the support builders, check that it is accepted, then shorten it or flip a single bit and
 * expect a refusal. Trailer positions are word indexes, not byte offsets: FindRegionTrailer
 * returns one, and ImageWord and FlashOffset turn it into the image's end offset.
 */
#include <gtest/gtest.h>

#include "image/image_checks.h"
#include "support/image_builder.h"

namespace vantix {
namespace {

using test::Bytes;

TEST(WordTests, Boundaries)
{
    EXPECT_TRUE(IsFlashWord(0x08000000));
    EXPECT_TRUE(IsFlashWord(0x083FFFFF));
    EXPECT_FALSE(IsFlashWord(0x07FFFFFF));
    EXPECT_FALSE(IsFlashWord(0x08400000));
    // Bit 28 counts here, unlike in the RAM test below, so this alias of the flash base is
    // refused.
    EXPECT_FALSE(IsFlashWord(0x18000000));

    EXPECT_TRUE(IsRamWord(0x20000000));
    EXPECT_TRUE(IsRamWord(0x200FFFFF));
    EXPECT_TRUE(IsRamWord(0xF00ABCDE));  // bits 31, 30 and 28 are not looked at
    EXPECT_FALSE(IsRamWord(0x20100000));
    EXPECT_FALSE(IsRamWord(0x00000000));
    EXPECT_FALSE(IsRamWord(0x28000000));

    EXPECT_TRUE(IsLengthWord(0x00FFFFFF));
    EXPECT_FALSE(IsLengthWord(0x01000000));

    EXPECT_EQ(FlashOffset(0x0800A000), 0xA000u);
}

TEST(VectorTable, NeedsRamStackAndThreeFlashVectors)
{
    Bytes image(64, 0);
    test::PutVectorTable(image);
    EXPECT_TRUE(HasVectorTable(image.data(), image.size()));
    // Sixteen bytes are the four words of the table, the least that can be accepted.
    EXPECT_TRUE(HasVectorTable(image.data(), 16));
    EXPECT_FALSE(HasVectorTable(image.data(), 15));
    for (size_t word = 0; word < 4; ++word) {
        Bytes broken = image;
        // Byte 3 is the top byte of a little-endian word, so this flips bit 26: a flash vector
        // 0x08xxxxxx becomes 0x0Cxxxxxx, outside flash.
        broken[4 * word + 3] ^= 0x04;
        EXPECT_FALSE(HasVectorTable(broken.data(), broken.size())) << "word " << word;
    }
}

TEST(RegionTrailer, EachWordIsTested)
{
    Bytes image(64, 0);
    test::PutRegionTrailer(image, 32, 0x1000);
    // Word 8 is byte 32, so the eight-word trailer fills bytes 32 to 63 exactly.
    EXPECT_TRUE(IsRegionTrailer(image.data(), image.size(), 8));
    for (size_t word = 0; word < 8; ++word) {
        Bytes broken = image;
        broken[32 + 4 * word + 3] ^= 0x04;
        EXPECT_FALSE(IsRegionTrailer(broken.data(), broken.size(), 8)) << "word " << word;
    }
    EXPECT_FALSE(IsRegionTrailer(image.data(), image.size() - 1, 8));  // does not fit
}

TEST(RegionTrailer, ScanFindsTheOneNearestTheEnd)
{
    Bytes image = test::McuImage({.length = 0x400, .endOffset = 0x2000, .fillerAfter = 0x40});
    test::PutRegionTrailer(image, 0x100, 0x3000);
    const auto p = FindRegionTrailer(image.data(), image.size());
    ASSERT_TRUE(p);
    // 1024 - 64 - 32 = 928 bytes, word 232; the other trailer, at word 64, must lose.
    EXPECT_EQ(*p, (0x400 - 0x40 - 32) / 4);
    EXPECT_EQ(FlashOffset(ImageWord(image.data(), *p + 4)), 0x2000u);
}

TEST(RegionTrailer, CandidatesStartAtWordOneAndEndAtTheLastWholeWord)
{
    // 36 bytes: one candidate, words 1..8.
    Bytes image(36, 0xFF);
    test::PutRegionTrailer(image, 4, 0x100);
    EXPECT_EQ(FindRegionTrailer(image.data(), image.size()), std::optional<size_t>(1));
    // 35 bytes hold eight whole words, and a trailer from word 1 needs word 8 too.
    EXPECT_EQ(FindRegionTrailer(image.data(), 35), std::nullopt);

    // A trailer at word 0 is never taken.
    Bytes atZero(36, 0xFF);
    test::PutRegionTrailer(atZero, 0, 0x100);
    EXPECT_EQ(FindRegionTrailer(atZero.data(), atZero.size()), std::nullopt);

    // A trailing partial word is not part of any candidate.
    Bytes odd(39, 0xFF);
    test::PutRegionTrailer(odd, 4, 0x100);
    EXPECT_EQ(FindRegionTrailer(odd.data(), odd.size()), std::optional<size_t>(1));

    for (size_t length = 0; length < 36; ++length) {
        Bytes tiny(length, 0);
        EXPECT_EQ(FindRegionTrailer(tiny.data(), tiny.size()), std::nullopt) << length;
    }
}

TEST(Markers, CpldAndEdid)
{
    const Bytes cpld = test::CpldImage(5);
    EXPECT_TRUE(HasCpldMarker(cpld.data(), 5));
    EXPECT_FALSE(HasCpldMarker(cpld.data(), 4));
    EXPECT_FALSE(HasCpldMarker(test::CpldImage(20, false).data(), 20));
    // Bytes 1 and 2 are free; only 'e' and the two underscores count.
    const uint8_t anyMiddle[5] = {'e', 0, 0xFF, '_', '_'};
    EXPECT_TRUE(HasCpldMarker(anyMiddle, 5));

    const Bytes edid = test::EdidBlock();
    EXPECT_TRUE(HasEdidHeader(edid.data(), edid.size()));
    EXPECT_TRUE(HasEdidHeader(edid.data(), 8));
    EXPECT_FALSE(HasEdidHeader(edid.data(), 7));
    EXPECT_FALSE(HasEdidHeader(test::EdidBlock(false).data(), 128));
}

}  // namespace
}  // namespace vantix
