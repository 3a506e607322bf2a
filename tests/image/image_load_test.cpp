// The image load on its own, without a run: what it finds, what it refuses,
// and the steps it reports while it works.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/format_text.h"
#include "image/image_crc.h"
#include "image/image_load.h"
#include "support/image_builder.h"
#include "support/system_text.h"
#include "support/temp_dir.h"
#include "support/text_image_writer.h"

namespace vantix {
namespace {

using test::Bytes;
using Kind = SImageStep::Kind;

struct SLoadCase {
    const char* name;
    Bytes file;
    uint8_t portByte;
    bool passed;
    std::optional<bool> encrypted;
    std::optional<uint32_t> startAddr;
    std::string status;
    std::optional<std::string> refusal;
    std::optional<std::string> warning;
};

TEST(LoadImageFile, FindsTheFormAndStartOrSaysWhyItRefuses)
{
    const Bytes plain = test::McuImage();  // 0x6000 bytes ending at 0xA000
    const SLoadCase cases[] = {
        {"plain mcu", plain, 0xA1, true, false, 0x4000u, "MCU Fw Unencrypt\r\n", std::nullopt, std::nullopt},
        {"encrypted mcu", test::Encrypted(plain), 0xA1, true, true, 0x4000u, "MCU Fw encrypt\r\n", std::nullopt,
         std::nullopt},
        {"application at 0 as boot loader", plain, 0xA0, false, false, 0x4000u, "MCU Fw Unencrypt\r\n",
         "Bootloader start add 0x4000 err !", std::nullopt},
        {"as long as its end, as boot loader", test::McuImage({.length = 0xA000, .endOffset = 0xA000}), 0xA0, true,
         false, 0u, "MCU Fw Unencrypt\r\n", std::nullopt, std::nullopt},
        // 64 KiB of filler after the trailer: end less length would wrap to 0xFFFF4000.
        {"longer than its end", test::McuImage({.length = 0x16000, .endOffset = 0xA000, .fillerAfter = 0x10000}), 0xA1,
         false, false, std::nullopt, "MCU Fw Unencrypt\r\n",
         "STM *.bin len 0x16000 err,longer than its image, which the region trailer ends at 0xA000 (padded?) !",
         std::nullopt},
        {"plain cpld", test::CpldImage(300), 0xC1, true, false, 0u, "CPLD Fw Unencrypt\r\n", std::nullopt,
         std::nullopt},
        {"edid without header", test::EdidBlock(false), 0xE1, true, false, 0u, "", std::nullopt,
         "EDID format err start !"},
        {"html", test::HtmlBundle(), 0xF1, true, true, 0u, "HTML Fw\r\n", std::nullopt, std::nullopt},
        {"empty", {}, 0xA1, false, std::nullopt, std::nullopt, "", "File is empty !", std::nullopt},
    };
    test::CTempDir dir;
    for (const SLoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write("image.bin", c.file);
        const SImageLoad load = LoadImageFile(path, c.portByte, g_fwKey);
        EXPECT_EQ(load.passed, c.passed);
        EXPECT_EQ(load.encrypted, c.encrypted);
        EXPECT_EQ(load.startAddr, c.startAddr);
        EXPECT_EQ(load.size, c.file.size());
        EXPECT_EQ(load.Status(), c.status);
        EXPECT_EQ(load.Refusal(), c.refusal);
        EXPECT_EQ(load.Warning(), c.warning);
        // What passes is what the file holds; nothing of a refused file is kept.
        EXPECT_EQ(load.data, c.passed ? c.file : Bytes{});
    }
}

// A target whose loads look into the file refuses random bytes or warns
// about them; any other takes them without a word, which is what the
// front ends must not call a pass of a check.
TEST(LoadImageFile, RandomBytesPassSilentlyExactlyWhereNothingIsChecked)
{
    test::CTempDir dir;
    const std::string path = dir.Write("random.bin", test::PseudoRandomBytes(1024, 9));
    for (const uint8_t portByte : {0x00, 0x51, 0xA0, 0xA1, 0xB1, 0xC1, 0xD1, 0xE1, 0xF1}) {
        SCOPED_TRACE(testing::Message() << std::hex << int(portByte));
        const SImageLoad load = LoadImageFile(path, portByte, g_fwKey);
        EXPECT_EQ(ImageContentChecked(portByte), !load.passed || load.Warning().has_value());
    }
}

TEST(LoadImageFile, MissingFileIsRefusedBeforeItsSizeIsKnown)
{
    test::CTempDir dir;
    const SImageLoad load = LoadImageFile(dir.PathOf("missing.bin"), 0xA1, g_fwKey);
    EXPECT_FALSE(load.passed);
    EXPECT_FALSE(load.size.has_value());
    ASSERT_EQ(load.steps.size(), 1u);
    EXPECT_EQ(load.steps[0].kind, Kind::Notice);
    EXPECT_EQ(load.steps[0].notice, ImageNotice::Error);
    EXPECT_EQ(load.steps[0].text, "Open file err !");
}

// "Open file err !" names no file and no cause; the load keeps both.
TEST(LoadImageFile, AFileThatCannotBeOpenedSaysWhichAndWhy)
{
    test::CTempDir dir;
    const std::string missing = dir.PathOf("missing.bin");
    const std::string folder = dir.PathOf("folder");
    std::filesystem::create_directory(dir.Path() / "folder");
    struct {
        std::string path;
        std::string why;
    } cases[] = {
        {missing, "cannot open '" + missing + "': " + test::SystemErrorText(test::FileNotFoundError())},
        {folder, "'" + folder + "' is a directory"},
#ifdef _WIN32
        {"NUL", "'NUL' is not a regular file"},
#else
        {"/dev/zero", "'/dev/zero' is not a regular file"},
        {dir.PathOf("fifo"), "'" + dir.PathOf("fifo") + "' is not a regular file"},
#endif
    };
#ifndef _WIN32
    ASSERT_EQ(::mkfifo(dir.PathOf("fifo").c_str(), 0600), 0);
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const SImageLoad load = LoadImageFile(c.path, 0xA1, g_fwKey);
        EXPECT_FALSE(load.passed);
        EXPECT_EQ(load.Refusal(), "Open file err !");
        EXPECT_EQ(load.fileFailure, c.why);
    }
    // Other refusals have nothing to add.
    const SImageLoad odd = LoadImageFile(dir.Write("odd.bin", test::PseudoRandomBytes(1001, 1)), 0xA1, g_fwKey);
    EXPECT_EQ(odd.Refusal(), "STM *.bin len err,the length is a multiple of 4!");
    EXPECT_EQ(odd.fileFailure, "");
}

// The sink sees every step as it happens, in the order the result keeps;
// the EDID warning comes between the log and the end of a load that passes.
TEST(LoadImageFile, StepsReachTheSinkInTheOrderOfTheResult)
{
    test::CTempDir dir;
    const Bytes file = test::EdidBlock(false);
    const std::string path = dir.Write("edid.bin", file);
    std::vector<SImageStep> seen;
    const SImageLoad load = LoadImageFile(path, 0xE1, g_fwKey, [&](const SImageStep& s) { seen.push_back(s); });
    ASSERT_TRUE(load.passed);
    std::vector<std::pair<Kind, std::string>> expected = {
        {Kind::Size, ""},
        {Kind::Log, "File name : " + path + "\r\n"},
        {Kind::Log, "File size : 128\r\n"},
        {Kind::Log, ""},  // the CRC line, checked by its start below
        {Kind::Notice, "EDID format err start !"},
    };
    ASSERT_EQ(seen.size(), expected.size());
    ASSERT_EQ(load.steps.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].kind, expected[i].first);
        EXPECT_EQ(load.steps[i].kind, seen[i].kind);
        EXPECT_EQ(load.steps[i].text, seen[i].text);
        if (i != 3) {
            EXPECT_EQ(seen[i].text, expected[i].second);
        }
    }
    EXPECT_EQ(seen[0].size, 128u);
    EXPECT_EQ(seen[3].text.rfind("File crc  : ", 0), 0u);
    EXPECT_EQ(seen[4].notice, ImageNotice::Warning);
}

// The file is read once: a file replaced (renamed over) or removed once its
// CRC is logged changes nothing, for every form that is checked both ways.
// What passes is the bytes the logged CRC was computed over, and their
// start.
TEST(LoadImageFile, TheBytesKeptAreTheOnesWhoseCrcWasLogged)
{
    const Bytes mcu = test::McuImage({.length = 0x1000, .endOffset = 0x9000});
    const Bytes otherMcu = test::McuImage({.length = 0x1000, .endOffset = 0xB000});
    const struct {
        const char* what;
        const char* name;
        Bytes file;
        Bytes other;  // what replaces it
        uint8_t portByte;
        Bytes image;  // what the load must keep
    } cases[] = {
        {"plain mcu", "image.bin", mcu, otherMcu, 0xA1, mcu},
        {"plain mcu, other length", "image.bin", mcu, test::McuImage({.length = 0x2000, .endOffset = 0xB000}), 0xA1,
         mcu},
        {"encrypted mcu", "image.bin", test::Encrypted(mcu), test::Encrypted(otherMcu), 0xA1, test::Encrypted(mcu)},
        {"plain cpld", "image.bin", test::CpldImage(300), test::CpldImage(300, false), 0xC1, test::CpldImage(300)},
        {"intel hex", "image.hex", test::TextBytes(test::ToIntelHex(mcu, 0x08008000)),
         test::TextBytes(test::ToIntelHex(otherMcu, 0x08008000)), 0xA1, mcu},
        {"s-records", "image.s37", test::TextBytes(test::ToSRecords(mcu, 0x08008000)),
         test::TextBytes(test::ToSRecords(otherMcu, 0x08008000)), 0xA1, mcu},
    };
    for (const bool remove : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (remove ? ", removed" : ", replaced"));
            test::CTempDir dir;
            const std::string path = dir.Write(c.name, c.file);
            const std::string other = dir.Write("other.bin", c.other);
            std::string crcLine;
            bool changed = false;
            const SImageLoad load = LoadImageFile(path, c.portByte, g_fwKey, [&](const SImageStep& step) {
                if (step.kind != Kind::Log || step.text.rfind("File crc", 0) != 0) return;
                crcLine = step.text;
                std::error_code error;
                if (remove) {
                    changed = std::filesystem::remove(dir.Path() / c.name, error);
                } else {
                    std::filesystem::rename(dir.Path() / "other.bin", dir.Path() / c.name, error);
                    changed = !error;
                }
            });
            // Also on Windows, which keeps an open file from being replaced:
            // the file is closed once read.
            ASSERT_TRUE(changed);
            ASSERT_TRUE(load.passed) << load.Refusal().value_or("");
            EXPECT_EQ(load.data, c.image);
            EXPECT_EQ(crcLine, FormatText("File crc  : %08X\r\n", ImageCrc(c.image.data(), c.image.size())));
            EXPECT_EQ(load.size, c.image.size());
            if (c.portByte == 0xA1) {
                EXPECT_EQ(load.startAddr, 0x8000u);
            }
        }
    }
}

// The MCU check says which end of the image is wrong.
TEST(CheckMcuImage, GivesTheEndOrTheReason)
{
    const Bytes image = test::McuImage();
    std::string why;
    EXPECT_EQ(CheckMcuImage(image.data(), image.size(), why), 0xA000);
    EXPECT_EQ(why, "");

    Bytes noStart = image;
    noStart[0] = 0;
    noStart[3] = 0;
    EXPECT_EQ(CheckMcuImage(noStart.data(), noStart.size(), why), -1);
    EXPECT_EQ(why, "@@@@@ File start format err !\r\n");

    Bytes noEnd(image.begin(), image.begin() + 16);  // a vector table alone
    EXPECT_EQ(CheckMcuImage(noEnd.data(), noEnd.size(), why), -1);
    EXPECT_EQ(why, "@@@@@ File end format err !\r\n");
}

}  // namespace
}  // namespace vantix
