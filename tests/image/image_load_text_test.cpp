// The image load of Intel HEX and S-record files: converted to the flat
// image, which is then checked as the equivalent raw file is.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "image/image_load.h"
#include "support/image_builder.h"
#include "support/temp_dir.h"
#include "support/text_image_writer.h"

namespace vantix {
namespace {

using test::Bytes;
using Kind = SImageStep::Kind;

// Added to flash offsets to get the absolute addresses that text records carry. The load reports
// startAddr as an offset (0x4000) but lowestAddr as an absolute address (0x08004000).
constexpr uint32_t kFlash = 0x08000000;

// Keeps the order of the steps, which the tests rely on: entry 0 is the file name line, and a
// converted file has its form line at entry 1.
std::vector<std::string> LogPieces(const SImageLoad& load)
{
    std::vector<std::string> pieces;
    for (const SImageStep& step : load.steps)
        if (step.kind == Kind::Log) pieces.push_back(step.text);
    return pieces;
}

// A raw load and a text load differ here: text reports the length of the file first and the length
// of the flat image after it.
std::vector<uint32_t> Sizes(const SImageLoad& load)
{
    std::vector<uint32_t> sizes;
    for (const SImageStep& step : load.steps)
        if (step.kind == Kind::Size) sizes.push_back(step.size);
    return sizes;
}

// Writes a file into a temporary directory and loads it from there. GoogleTest builds a new
// fixture for each test, so files left by one test are not seen by another, while a second Load of
// the same name within a test replaces the first file.
class LoadTextImage : public ::testing::Test {
protected:
    // The name matters as much as the bytes: its extension can fix the form of the file, and it
    // appears in the first log line.
    SImageLoad Load(const std::string& name, const Bytes& file, uint8_t portByte)
    {
        return LoadImageFile(dir.Write(name, file), portByte, g_fwKey);
    }
    SImageLoad Load(const std::string& name, const std::string& text, uint8_t portByte)
    {
        return Load(name, test::TextBytes(text), portByte);
    }

    // What the load of `text` named `name` must show, given the load of the
    // raw image it stands for: the same steps but for the name, the form
    // line after it and the text file's own length first.
    void ExpectSameAsRaw(const SImageLoad& raw, const SImageLoad& text, const std::string& name, size_t textLength,
                         const std::string& formLine)
    {
        EXPECT_EQ(text.passed, raw.passed);
        EXPECT_EQ(text.encrypted, raw.encrypted);
        EXPECT_EQ(text.startAddr, raw.startAddr);
        EXPECT_EQ(text.end, raw.end);
        EXPECT_EQ(text.size, raw.size);
        EXPECT_EQ(text.Status(), raw.Status());
        EXPECT_EQ(text.Refusal(), raw.Refusal());
        EXPECT_EQ(text.Warning(), raw.Warning());
        EXPECT_EQ(text.data, raw.data);

        std::vector<std::string> expected = LogPieces(raw);
        // The raw load logged its own path, so that entry is replaced. at() throws if the raw load
        // logged nothing, which means this helper only fits loads that get as far as the name
        // line, refused or not.
        expected.at(0) = "File name : " + dir.PathOf(name) + "\r\n";
        expected.insert(expected.begin() + 1, formLine);
        EXPECT_EQ(LogPieces(text), expected);
        std::vector<uint32_t> sizes = Sizes(raw);
        // For the 128-byte EDID block the raw sizes are {128}, and the text load must give {length
        // of the text, 128}.
        sizes.insert(sizes.begin(), static_cast<uint32_t>(textLength));
        EXPECT_EQ(Sizes(text), sizes);
    }

    test::CTempDir dir;
};

// The raw load is the yardstick. Six text files of the same image, with different names, record
// lengths and line ends, must give its result, and the last two have no telling extension, so
// their content decides.
TEST_F(LoadTextImage, HexAndSRecordsOfAnMcuImageLoadAsItsRawImage)
{
    const Bytes image = test::McuImage();  // 0x6000 bytes ending at 0xA000: from 0x08004000
    const SImageLoad raw = Load("image.bin", image, 0xA1);
    ASSERT_TRUE(raw.passed);
    ASSERT_EQ(raw.startAddr, 0x4000u);
    EXPECT_EQ(raw.format, ImageFileFormat::Raw);
    // A raw file carries no addresses, so there is nothing to report here.
    EXPECT_EQ(raw.lowestAddr, std::nullopt);

    const struct {
        const char* name;
        std::string text;
        ImageFileFormat format;
        const char* formLine;
    } cases[] = {
        {"image.hex", test::ToIntelHex(image, kFlash + 0x4000), ImageFileFormat::IntelHex,
         "File form : Intel HEX, converted to 24576 bytes from 0x08004000\r\n"},
        {"IMAGE.IHX", test::ToIntelHex(image, kFlash + 0x4000, {32, "\n"}), ImageFileFormat::IntelHex,
         "File form : Intel HEX, converted to 24576 bytes from 0x08004000\r\n"},
        {"image.s37", test::ToSRecords(image, kFlash + 0x4000), ImageFileFormat::SRecord,
         "File form : S-record, converted to 24576 bytes from 0x08004000\r\n"},
        {"image.mot", test::ToSRecords(image, kFlash + 0x4000, 4, {64, "\n"}), ImageFileFormat::SRecord,
         "File form : S-record, converted to 24576 bytes from 0x08004000\r\n"},
        // By content alone.
        {"hex-image.bin", test::ToIntelHex(image, kFlash + 0x4000), ImageFileFormat::IntelHex,
         "File form : Intel HEX, converted to 24576 bytes from 0x08004000\r\n"},
        {"srec-image", test::ToSRecords(image, kFlash + 0x4000), ImageFileFormat::SRecord,
         "File form : S-record, converted to 24576 bytes from 0x08004000\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SImageLoad text = Load(c.name, c.text, 0xA1);
        ExpectSameAsRaw(raw, text, c.name, c.text.size(), c.formLine);
        EXPECT_EQ(text.format, c.format);
        // The lowest address in the records, with the flash base still in it; startAddr, compared
        // above, comes from the region trailer instead.
        EXPECT_EQ(text.lowestAddr, kFlash + 0x4000);
    }
}

// The same checks on the flat image: the encrypted form, the refusals, every kind.
TEST_F(LoadTextImage, TheFlatImageMeetsTheChecksOfTheRawOne)
{
    const Bytes mcu = test::McuImage();
    const struct {
        const char* what;
        Bytes image;
        uint32_t address;
        uint8_t portByte;
    } cases[] = {
        {"encrypted mcu", test::Encrypted(mcu), kFlash + 0x4000, 0xA1},
        {"mcu as a boot loader", mcu, kFlash + 0x4000, 0xA0},
        {"mcu of an odd length", Bytes(mcu.begin(), mcu.begin() + 1001), kFlash + 0x4000, 0xA1},
        {"mcu without trailer", Bytes(mcu.begin(), mcu.begin() + 0x1000), kFlash + 0x4000, 0xA1},
        {"plain cpld", test::CpldImage(), 0, 0xC1},
        {"encrypted cpld", test::Encrypted(test::CpldImage()), 0, 0xC1},
        {"cpld without marker", test::CpldImage(600, false), 0, 0xC1},
        {"edid", test::EdidBlock(), 0, 0xE1},
        {"edid without header", test::EdidBlock(false), 0, 0xE1},
        {"html", test::HtmlBundle(), 0x100, 0xF1},
        {"other target", test::PseudoRandomBytes(999, 4), 0x20000000, 0xB1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Warnings are compared too, so the complete MCU images sit where their trailer puts them,
        // at 0xA000 - 0x6000 = 0x4000 in flash. Another address would add a warning that the raw
        // load can't have.
        const SImageLoad raw = Load("image.bin", c.image, c.portByte);
        char form[80];
        // The common tail of both form lines. Refused images need it as well: the conversion
        // succeeds and is logged before the checks of the flat image turn it down.
        std::snprintf(form, sizeof form, "converted to %zu bytes from 0x%08X\r\n", c.image.size(), c.address);
        const std::string hex = test::ToIntelHex(c.image, c.address);
        ExpectSameAsRaw(raw, Load("image.hex", hex, c.portByte), "image.hex", hex.size(),
                        std::string("File form : Intel HEX, ") + form);
        const std::string srec = test::ToSRecords(c.image, c.address);
        ExpectSameAsRaw(raw, Load("image.srec", srec, c.portByte), "image.srec", srec.size(),
                        std::string("File form : S-record, ") + form);
    }
}

// The file's own address against the start the region trailer gives: equal
// for a file made for the image's place; otherwise the file contradicts the
// start that the erase would carry, and it is refused, naming both.
TEST_F(LoadTextImage, AFileAddressOtherThanTheTrailersStartIsRefused)
{
    const Bytes image = test::McuImage();
    const SImageLoad raw = Load("image.bin", image, 0xA1);
    ASSERT_TRUE(raw.passed && raw.startAddr);
    const uint32_t start = *raw.startAddr;

    const SImageLoad placed = Load("placed.hex", test::ToIntelHex(image, kFlash + start), 0xA1);
    EXPECT_TRUE(placed.passed);
    EXPECT_EQ(placed.Warning(), std::nullopt);
    EXPECT_EQ(placed.Refusal(), std::nullopt);

    const struct {
        const char* name;
        std::string text;
        uint32_t address;
    } shifted[] = {
        {"moved.hex", test::ToIntelHex(image, kFlash + start + 0x1000), kFlash + start + 0x1000},
        {"moved.s37", test::ToSRecords(image, kFlash + start - 0x18), kFlash + start - 0x18},
    };
    for (const auto& c : shifted) {
        SCOPED_TRACE(c.name);
        const SImageLoad load = Load(c.name, c.text, 0xA1);
        EXPECT_FALSE(load.passed);
        EXPECT_TRUE(load.data.empty());
        char expected[200];
        std::snprintf(expected, sizeof expected,
                      "The file puts the image at 0x%08X (flash offset 0x%X), but its region trailer gives the start "
                      "0x%X (end 0x%X less length 0x%X)",
                      c.address, c.address & 0x003FFFFFu, start, static_cast<uint32_t>(*raw.end),
                      static_cast<uint32_t>(image.size()));
        EXPECT_EQ(load.Refusal(), std::optional<std::string>(expected));
        EXPECT_EQ(load.Warning(), std::nullopt);
    }
}

// A HEX or S-record file filled with 0xFF beyond the image (srec_cat -fill,
// or records of 0xFF written to a page's end) makes a flat image with filler
// at its end, plain or encrypted: refused as the raw file is, before the
// file's own address is looked at.
TEST_F(LoadTextImage, FillAfterTheImageIsRefusedAsInARawFile)
{
    const Bytes plain = test::McuImage({.length = 0x1000, .endOffset = 0x4000, .dataAfter = 24});
    const auto filled = [](Bytes image) {
        image.insert(image.end(), 0x100 - 24, 0xFF);  // to the next 256-byte page
        return image;
    };
    const std::string refusal = "STM *.bin ends in 232 bytes of 0xFF filler, which would move its start down: "
                                "without it the image starts at 0x3000 (end 0x4000 less length 0x1000) !";
    const struct {
        const char* name;
        std::string text;
        bool encrypted;
    } cases[] = {
        {"filled.hex", test::ToIntelHex(filled(plain), kFlash + 0x3000), false},
        {"filled.s19", test::ToSRecords(filled(plain), kFlash + 0x3000, 2), false},
        {"filled-encrypted.hex", test::ToIntelHex(test::Encrypted(filled(plain)), kFlash + 0x3000), true},
        {"encrypted-filled.srec", test::ToSRecords(filled(test::Encrypted(plain)), kFlash + 0x3000), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SImageLoad load = Load(c.name, c.text, 0xA1);
        EXPECT_FALSE(load.passed);
        EXPECT_EQ(load.encrypted, c.encrypted);
        EXPECT_EQ(load.Refusal(), refusal);
        EXPECT_EQ(load.startAddr, std::nullopt);
    }
    // Without the fill the same files pass, at the address they give.
    const std::pair<const char*, std::string> whole[] = {
        {"image.hex", test::ToIntelHex(plain, kFlash + 0x3000)},
        {"image.srec", test::ToSRecords(test::Encrypted(plain), kFlash + 0x3000)},
    };
    for (const auto& [name, text] : whole) {
        SCOPED_TRACE(name);
        const SImageLoad load = Load(name, text, 0xA1);
        EXPECT_TRUE(load.passed) << load.Refusal().value_or("");
        EXPECT_EQ(load.startAddr, std::optional<uint32_t>(0x3000));
    }
}

// Bytes that no record covers must come out as 0xFF, and the trailer behind the gap must still be
// found at its proper distance from the start.
TEST_F(LoadTextImage, GapsAreSentAs0xFF)
{
    // Vector table and trailer in two records with 0xFF between them.
    Bytes image = test::McuImage({.length = 0x400, .endOffset = 0x2400});
    // Makes the expected image equal to what the gap will be filled with; the last 32 bytes are
    // the trailer and stay.
    std::fill(image.begin() + 0x100, image.end() - 32, 0xFF);
    // Sets the upper address half to 0x0800, so the 16-bit offsets in the records below land in
    // flash.
    std::string hex = test::IntelHexRecord(0x04, 0, {0x08, 0x00}) + "\r\n";
    // Two records of 0x80 bytes, at 0x2000 and 0x2080. The image starts at 0x2000 because it ends
    // at 0x2400 and is 0x400 long.
    for (size_t at = 0; at < 0x100; at += 0x80)
        hex += test::IntelHexRecord(0x00, static_cast<uint16_t>(0x2000 + at),
                                    Bytes(image.begin() + at, image.begin() + at + 0x80)) + "\r\n";
    // The trailer's 32 bytes start at 0x2400 - 0x20 = 0x23E0, which leaves 0x2100 to 0x23DF, 736
    // bytes, without a record.
    hex += test::IntelHexRecord(0x00, 0x23E0, Bytes(image.end() - 32, image.end())) + "\r\n" +
           test::IntelHexRecord(0x01, 0) + "\r\n";
    const SImageLoad load = Load("gaps.hex", hex, 0xA1);
    EXPECT_TRUE(load.passed) << load.Refusal().value_or("");
    EXPECT_EQ(load.data, image);
    EXPECT_EQ(load.startAddr, 0x2000u);
}

TEST_F(LoadTextImage, ARawImageThatBeginsLikeTextStaysRaw)
{
    // A stack address whose low byte is ':' and one ending in 'S'.
    for (const uint32_t stack : {0x2000503Au, 0x20005053u}) {
        SCOPED_TRACE(stack);
        Bytes image = test::McuImage();
        // The word is stored low byte first, so the file begins with 0x3A, ':', or with 0x53, 'S'.
        // That makes it a candidate for a text form, which the rest of the content must then rule
        // out.
        test::PutWord(image, 0, stack);
        const SImageLoad load = Load("image.bin", image, 0xA1);
        EXPECT_TRUE(load.passed) << load.Refusal().value_or("");
        EXPECT_EQ(load.format, ImageFileFormat::Raw);
        EXPECT_EQ(load.data, image);
        // The size line directly follows the name line, so no form line was logged in between.
        EXPECT_EQ(LogPieces(load).at(1), "File size :  24,");
    }
    // Text that is nearly Intel HEX, and nearly S-records, but not in whole.
    std::string hex = test::ToIntelHex(test::HtmlBundle(), 0);
    // One flipped bit is enough to spoil a record, so the text is no longer Intel HEX in whole.
    hex[hex.size() / 2] ^= 1;
    std::string srec = test::ToSRecords(test::HtmlBundle(), 0);
    // 'S' is not a hexadecimal digit, so the last "S7" can only be the start of the termination
    // record.
    srec.resize(srec.rfind("S7"));  // without its termination record
    for (const std::string& text : {hex, srec}) {
        // The extension .txt names no form. Content that looks like text but fails to parse then
        // falls back to raw, and the characters themselves are the image; under a name such as
        // .hex the same fault would be a refusal.
        const SImageLoad load = Load("bundle.txt", text, 0xF1);
        EXPECT_TRUE(load.passed);
        EXPECT_EQ(load.format, ImageFileFormat::Raw);
        EXPECT_EQ(load.data, test::TextBytes(text));
        EXPECT_EQ(load.size, text.size());
    }
}

TEST_F(LoadTextImage, AMalformedFileIsRefusedWithItsLine)
{
    std::string hex = test::ToIntelHex(test::McuImage(), kFlash + 0x4000);
    // The third record's checksum, one too high.
    const size_t third = hex.find('\n', hex.find('\n') + 1) + 1;
    // The character before the line end is the low digit of the checksum.
    const size_t checksum = hex.find('\r', third) - 1;
    // Steps to another valid hexadecimal digit, so that the checksum is what fails and not the
    // digit test: '9' goes to 'A', since '9' + 1 would be ':', and 'F' goes to '0'.
    hex[checksum] = static_cast<char>(hex[checksum] == 'F' ? '0' : hex[checksum] == '9' ? 'A' : hex[checksum] + 1);
    const SImageLoad load = Load("image.hex", hex, 0xA1);
    EXPECT_FALSE(load.passed);
    ASSERT_TRUE(load.Refusal().has_value());
    // Only the beginning is compared, because the two checksum values depend on the image's bytes.
    EXPECT_EQ(load.Refusal()->rfind("Intel HEX line 3: checksum 0x", 0), 0u) << *load.Refusal();
    // The parse fails before a form line or a size line is logged.
    EXPECT_EQ(LogPieces(load), std::vector<std::string>{"File name : " + dir.PathOf("image.hex") + "\r\n"});
    // The one size reported is that of the text file, as no flat image came of it.
    EXPECT_EQ(Sizes(load), std::vector<uint32_t>{static_cast<uint32_t>(hex.size())});
    EXPECT_TRUE(load.data.empty());
    EXPECT_EQ(load.format, ImageFileFormat::Raw);
    EXPECT_EQ(load.lowestAddr, std::nullopt);

    // By its name it must be S-records: the Intel HEX text is refused.
    const SImageLoad wrong = Load("image.s19", test::ToIntelHex(test::McuImage(), kFlash + 0x4000), 0xA1);
    // The extension wins over the content: this is valid Intel HEX, but .s19 calls for S-records
    // and there is no second try.
    EXPECT_EQ(wrong.Refusal(), "S-record line 1: a record begins with 'S', this line with ':'");
}

TEST_F(LoadTextImage, WellFormedTextThatMakesNoImageIsRefusedWhateverItsName)
{
    // Two data bytes only, but the flat image would span both: 0x01000000 + 1 = 16777217 bytes.
    const std::string farApart =
        test::SRecord(3, kFlash, {1}) + "\n" + test::SRecord(3, kFlash + 0x01000000, {2}) + "\n" + test::SRecord(7, 0);
    // The first record puts 2 at address 1 and the second puts 3 there.
    const std::string overlap = test::IntelHexRecord(0x00, 0, {1, 2}) + "\n" + test::IntelHexRecord(0x00, 1, {3}) +
                                "\n" + test::IntelHexRecord(0x01, 0);
    const struct {
        const char* name;
        std::string text;
        std::string refusal;
    } cases[] = {
        {"far.s37", farApart,
         "S-record: the data runs from 0x08000000 to 0x09000000, 16777217 bytes, more than the 8388608 bytes an "
         "image may hold"},
        {"far.bin", farApart,
         "S-record: the data runs from 0x08000000 to 0x09000000, 16777217 bytes, more than the 8388608 bytes an "
         "image may hold"},
        {"overlap.hex", overlap, "Intel HEX line 2: the byte at 0x00000001 is 0x03 here and 0x02 on line 1"},
        {"overlap", overlap, "Intel HEX line 2: the byte at 0x00000001 is 0x03 here and 0x02 on line 1"},
    };
    // Names without a known extension get the same refusal. The text is well formed, so it counts
    // as its format and does not fall back to raw as nearly valid text does.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SImageLoad load = Load(c.name, c.text, 0xB1);
        EXPECT_FALSE(load.passed);
        EXPECT_EQ(load.Refusal(), c.refusal);
        EXPECT_EQ(LogPieces(load).size(), 1u);
        EXPECT_TRUE(load.data.empty());
    }
}

// Text is longer than the image it makes: a text file may pass 8 MiB, a raw one may not.
TEST_F(LoadTextImage, TheSizeLimitsOfTextAndRawFiles)
{
    // At 4 data bytes a record takes 21 characters with its line end, so 0x1A0000 bytes make
    // 425984 data records and about 8.9 million characters, above the 8388608 bytes allowed for a
    // raw image.
    const Bytes image = test::McuImage({.length = 0x1A0000, .endOffset = 0x1A4000});
    const std::string hex = test::ToIntelHex(image, kFlash + 0x4000, {4, "\r\n"});
    ASSERT_GT(hex.size(), kMaxImageSize);
    // The form is known by name for the first and by content for the second; both must get the
    // larger limit.
    for (const char* name : {"big.hex", "big.dat"}) {
        SCOPED_TRACE(name);
        const SImageLoad load = Load(name, hex, 0xA1);
        EXPECT_TRUE(load.passed) << load.Refusal().value_or("");
        EXPECT_EQ(load.size, image.size());
        EXPECT_EQ(load.data, image);
    }

    // Above 8 MiB and not text in whole: refused as a raw file is, before any log line.
    std::string notQuite = hex;
    // Takes off the end-of-file record and its line end, 11 + 2 characters, leaving a file that is
    // still above the raw limit.
    notQuite.resize(notQuite.size() - 2 - test::IntelHexRecord(0x01, 0).size());
    const SImageLoad raw = Load("big.dat", notQuite, 0xA1);
    EXPECT_EQ(raw.Refusal(), "File size " + std::to_string(notQuite.size()) + " is too max !");
    EXPECT_TRUE(LogPieces(raw).empty());

    // A text file above its own limit is not read at all.
    const std::string path = dir.Write("huge.hex", {});
    std::error_code error;
    // Grows the empty file without writing the bytes. Going through u8string makes the path be
    // read as UTF-8 on Windows too.
    std::filesystem::resize_file(std::filesystem::path(std::u8string(path.begin(), path.end())),
                                 kMaxImageTextFileSize + 1, error);
    if (error) GTEST_SKIP() << "no room for a sparse file";
    // Called directly, because the fixture's Load would write the file anew and lose its size.
    const SImageLoad huge = LoadImageFile(path, 0xA1, g_fwKey);
    EXPECT_EQ(huge.Refusal(), "File size " + std::to_string(kMaxImageTextFileSize + 1) + " is too max !");
    EXPECT_TRUE(LogPieces(huge).empty());
}

}  // namespace
}  // namespace vantix
