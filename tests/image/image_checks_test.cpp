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

// What follows the trailer: the data its first record accounts for, then
// filler. A linker's trailer says how long that data is, so data that ends in
// 0xFF stays data; a trailer whose records say nothing of the tail leaves the
// run of 0xFF that ends the file, in whole words.
TEST(RegionTrailer, FillerIsWhatFollowsTheDataItAccountsFor)
{
    const Bytes data = {0x11, 0x22, 0x33, 0x44, 0xFF, 0xFF, 0xFF, 0xFF};
    const auto tail = [&](size_t filler, uint8_t fill = 0xFF) {
        Bytes bytes = data;
        bytes.insert(bytes.end(), filler, fill);
        return bytes;
    };
    const struct {
        const char* what;
        Bytes tail;
        std::optional<uint32_t> dataLength;
        size_t filler;
    } cases[] = {
        {"the data alone, ending in 0xFF", tail(0), 8, 0},
        {"the data and 24 bytes of filler", tail(24), 8, 24},
        {"filler of a part of a word", tail(2), 8, 2},
        {"no data, only filler", Bytes(16, 0xFF), 0, 16},
        {"more after the data than filler", tail(24, 0x00), 8, 0},
        {"records for more than the tail: the final run of 0xFF", tail(16), 0x9E00, 20},
        {"records beyond the end: likewise", tail(16), std::nullopt, 20},
        {"with no records to tell, the data's own 0xFF too", tail(0), std::nullopt, 4},
        {"a run's part of a word is not counted", {0x11, 0x22, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, std::nullopt, 4},
        {"nothing after the trailer", {}, std::nullopt, 0},
        {"nothing but 0x00", Bytes(8, 0x00), std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TrailingFiller(c.tail.data(), c.tail.size(), c.dataLength), c.filler);
    }
}

TEST(RegionTrailer, DataLengthRunsFromTheFirstRecordToTheEnd)
{
    Bytes image = test::McuImage({.length = 0x400, .endOffset = 0x2000, .dataAfter = 24});
    const size_t p = (0x400 - 24 - 32) / 4;
    EXPECT_EQ(TrailerDataLength(image.data(), image.size(), p), std::optional<uint32_t>(24));
    // The sample trailer loads its data from 0x200, well below its end.
    test::PutRegionTrailer(image, 4 * p, 0x2000);
    EXPECT_EQ(TrailerDataLength(image.data(), image.size(), p), std::optional<uint32_t>(0x2000 - 0x200));
    test::PutRegionTrailer(image, 4 * p, 0x100);
    EXPECT_EQ(TrailerDataLength(image.data(), image.size(), p), std::nullopt);
    EXPECT_EQ(TrailerDataLength(image.data(), image.size(), p - 1), std::nullopt);  // no trailer there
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
