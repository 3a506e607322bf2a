// The screenshot writer's PNG files read back to the same pixels, across
// the 64 KiB boundary of a stored block.

#include <gtest/gtest.h>

#include <fstream>

#include "png_writer.h"
#include "support/temp_dir.h"

namespace vantix::test {
namespace {

TEST(PngWriter, PixelsComeBackAcrossStoredBlocks)
{
    CTempDir dir;
    const uint32_t width = 300, height = 120;  // 144,120 bytes of rows: three blocks
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 7 + i / 1021);
    const std::string path = dir.PathOf("shot.png");
    ASSERT_TRUE(WritePng(path, width, height, rgba));

    uint32_t w = 0, h = 0;
    std::vector<uint8_t> back;
    ASSERT_TRUE(ReadStoredPng(path, w, h, back));
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    EXPECT_EQ(back, rgba);
}

TEST(PngWriter, WrongPixelCountIsRefused)
{
    CTempDir dir;
    EXPECT_FALSE(WritePng(dir.PathOf("bad.png"), 4, 4, std::vector<uint8_t>(63)));
}

}  // namespace
}  // namespace vantix::test
