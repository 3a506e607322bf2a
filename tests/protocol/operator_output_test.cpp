#include <gtest/gtest.h>

#include <string>

#include "protocol/frame.h"
#include "protocol/image_shown.h"
#include "protocol/long_wait.h"
#include "support/temp_dir.h"
#include "support/recording_output.h"

namespace vantix {
namespace {

TEST(LongWait, DurationsReadAsAnOperatorSaysThem)
{
    const struct {
        uint32_t ms;
        const char* text;
    } cases[] = {
        {0, "0 s"}, {4999, "4 s"}, {59999, "59 s"}, {60000, "1 min"}, {65000, "1 min 5 s"},
        {1121000, "18 min 41 s"}, {3600000, "1 h"}, {46080000, "12 h 48 min"}, {UINT32_MAX - 1, "1193 h 2 min"},
    };
    for (const auto& c : cases) EXPECT_EQ(DurationText(c.ms), c.text) << c.ms;
}

// What is awaited, how long so far and how long it may still take; a wait
// only a stop ends says so. "At most" is rounded up, never promising less
// than the wait may take.
TEST(LongWait, TextSaysWhatIsAwaitedAndHowLongItMayStillTake)
{
    EXPECT_TRUE(LongWaitText({{kCmdErase}, 5000, 1125001}, "/dev/ttyUSB0")
                    .starts_with("still waiting for the boot loader on /dev/ttyUSB0 to answer the erase: 5 s so far, at "
                                 "most 18 min 46 s more (until "));
    EXPECT_TRUE(LongWaitText({{kCmdData, 12, 192}, 65000, 86000})
                    .starts_with("still waiting for the boot loader to answer data packet 12 of 192: 1 min 5 s so far, "
                                 "at most 1 min 26 s more (until "));
    EXPECT_EQ(LongWaitText({{kCmdLink}, 5000, kWaitsUntilStopped}),
              "still waiting for the boot loader to answer the link: 5 s so far, with no time limit");
    EXPECT_EQ(AwaitedText({kCmdStop}), "the stop packet");
    EXPECT_EQ(AwaitedBrief({kCmdData, 7, 9}), "packet 7");
}

TEST(FormatPiece, CutsAtTheLogPieceLimit)
{
    const std::string longText(5000, 'x');
    EXPECT_EQ(FormatPiece("%s", longText.c_str()).size(), kMaxLogPiece);
    EXPECT_EQ(FormatPiece("File size : %3d,", 12), "File size :  12,");
}

bool IsUtf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

std::string Repeat(const std::string& unit, size_t times)
{
    std::string text;
    for (size_t i = 0; i < times; ++i) text += unit;
    return text;
}

// A piece cut at the limit keeps the line end its text ended with, or the
// next piece would continue its line; and it ends on a whole character.
TEST(FormatPiece, CutPieceKeepsItsLineEndAndWholeCharacters)
{
    const struct {
        std::string body;
        std::string lineEnd;
    } cases[] = {
        {std::string(2000, 'x'), "\r\n"},
        {std::string(2000, 'x'), "\n"},
        {std::string(2000, 'x'), ""},
        {Repeat("\xC3\xA9", 600), "\r\n"},          // é: the limit falls inside one
        {Repeat("\xE2\x82\xAC", 400), "\n"},        // €
        {Repeat("\xF0\x9F\x94\x8C", 300), "\r\n"},  // a four-byte character
        {std::string(kMaxLogPiece - 2, 'x'), "\r\n"}, // fits exactly: not cut
    };
    for (const auto& c : cases) {
        const std::string text = c.body + c.lineEnd;
        SCOPED_TRACE(testing::Message() << text.size() << " bytes ending " << testing::PrintToString(c.lineEnd));
        const std::string piece = FormatPiece("%s", text.c_str());
        if (text.size() <= kMaxLogPiece) {
            EXPECT_EQ(piece, text);
            continue;
        }
        ASSERT_LE(piece.size(), kMaxLogPiece);
        ASSERT_TRUE(piece.ends_with(c.lineEnd));
        const std::string kept = piece.substr(0, piece.size() - c.lineEnd.size());
        EXPECT_FALSE(kept.ends_with('\r'));
        EXPECT_EQ(text.rfind(kept, 0), 0u);
        EXPECT_TRUE(IsUtf8(piece));
        // Nothing more is dropped than the character the limit fell into.
        EXPECT_GT(piece.size(), kMaxLogPiece - 4);
    }
}

TEST(UpdateRunOutput, AppendedTextShowsWithTheNextPiece)
{
    CRecordingOutput out;
    out.Log(FormatPiece("\r\n[%02d] : ", 1));
    out.AppendLogText("2026-12-15 10:00:00\r\n");
    EXPECT_EQ(out.ShownLogText(), "\r\n[01] : ");
    out.Log("File name : x\r\n");
    EXPECT_EQ(out.ShownLogText(), "\r\n[01] : 2026-12-15 10:00:00\r\nFile name : x\r\n");
}

// A refusal's message box leaves the progress display normal and empty,
// with the range of the image as far as the load knew it.
TEST(UpdateRunOutput, MessageBoxLeavesTheProgressNormalAndEmpty)
{
    test::CTempDir dir;
    const std::string path = dir.Write("not-a-cpld.bin", std::vector<uint8_t>(300, 0x55));
    CRecordingOutput out;
    uint32_t size = 0;
    const SImageLoad load = LoadImageShown(path, 0xC1, g_fwKey, out, size);
    EXPECT_FALSE(load.passed);
    EXPECT_EQ(out.Messages(), std::vector<std::string>{"FPGA *.vem start format err !"});
    EXPECT_EQ(size, 300u);
    const auto progress = out.Progress();
    EXPECT_FALSE(progress.busy);
    EXPECT_EQ(progress.maximum, 2u);
    EXPECT_EQ(progress.position, 0u);
}

TEST(RecordingOutput, ProgressStepIsHeldAtTheMaximum)
{
    CRecordingOutput out;
    out.ProgressRange(ProgressUnits(300));
    for (int i = 0; i < 3; ++i) out.ProgressStep();
    EXPECT_EQ(out.Progress().position, 2u);
}

}  // namespace
}  // namespace vantix
