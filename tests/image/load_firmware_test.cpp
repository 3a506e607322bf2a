/*
 * Writes image files to a temporary directory, loads them through LoadImageShown and checks the
 * verdict, the log text, the boxes, the progress state and what a run keeps. The fixture stands in
 * for the caller: Load writes the file and hands over to LoadKept, which merges the loader's
 * optional results into m_kept and takes the data only on a pass. Output, m_kept and m_data live
 * on from one load to the next within a test, so a test with several loads clears the output in
 * between, and some leave old values in m_kept on purpose to see them replaced. Refusals go
 * through ExpectRefused, which expects exactly one box since the last clear.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "protocol/image_shown.h"
#include "protocol/run_settings.h"
#include "protocol/update_run.h"
#include "support/image_builder.h"
#include "support/image_crc_reference.h"
#include "support/recording_output.h"
#include "support/temp_dir.h"
#include "support/text_image_writer.h"

namespace vantix {
namespace {

using test::Bytes;
using EventType = CRecordingOutput::EventType;

// Builds the expected CRC line from the test support's own bit-by-bit routine, so the loader's CRC
// is compared with a second calculation. The text takes 22 characters and a terminator, which fits
// the 32-byte buffer.
std::string CrcLine(const Bytes& bytes)
{
    char line[32];
    std::snprintf(line, sizeof line, "File crc  : %08X\r\n", test::ImageCrcBitByBit(bytes.data(), bytes.size()));
    return line;
}

// Rewrites a file in place; false when that fails.
bool TryRewrite(const std::string& path, const Bytes& bytes)
{
    // The path string holds UTF-8. Going through std::u8string makes std::filesystem decode it as
    // such, where a plain narrow string would be read in the system's own encoding on Windows.
    std::ofstream out(std::filesystem::path(std::u8string(path.begin(), path.end())),
                      std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closed before the state is tested: buffered bytes may only reach the file here, and a
    // failure at this point sets the stream's fail bit, which the return value then reports.
    out.close();
    return static_cast<bool>(out);
}

// A run's load: the image shown on the operator's output, and what the run
// keeps of it, load after load, as CUpdateRun keeps it.
class LoadFirmware : public ::testing::Test {
protected:
    // Leaves m_path set to the file just written, so Header and a later LoadKept refer to the same
    // file.
    bool Load(const Bytes& bytes, uint8_t portByte, const std::string& name = "image.bin")
    {
        m_path = dir.Write(name, bytes);
        return LoadKept(portByte);
    }

    // Loads whatever m_path names, without writing it first. Tests call it directly for a missing
    // file, a folder, a file resized on disk or a key other than the default.
    bool LoadKept(uint8_t portByte, const FwKey& key = g_fwKey)
    {
        // Swapping with a temporary gives the old buffer back at once, where clear() would keep
        // its capacity. Done before the load, it also means that a refused load leaves no earlier
        // image behind.
        std::vector<uint8_t>().swap(m_data);
        // The size goes straight into m_kept instead of coming back as an optional, so it is
        // updated by a refused load too: a file of 8388609 bytes is refused, yet its length is
        // kept.
        SImageLoad load = LoadImageShown(m_path, portByte, key, output, m_kept.size);
        // Only the results that the loader filled in replace what is kept. A load that ends before
        // it finds an attribute leaves the value of the load before it.
        if (load.encrypted) m_kept.encrypted = *load.encrypted;
        if (load.startAddr) m_kept.startAddr = *load.startAddr;
        if (load.end) m_kept.end = *load.end;
        // The bytes are moved out on a pass only, so m_data is non-empty only when there is
        // something to transfer.
        if (load.passed) m_data = std::move(load.data);
        return load.passed;
    }

    // Keeps the borders between separate log posts, which the joined LogText() cannot show.
    std::vector<std::string> LogPieces() const
    {
        std::vector<std::string> pieces;
        for (const auto& e : output.Events())
            if (e.type == EventType::Log) pieces.push_back(e.text);
        return pieces;
    }

    // Uses m_path, so it has to be called after the load whose log it describes. The size line is
    // the caller's because its grouping depends on the length.
    std::string Header(const Bytes& bytes, const std::string& sizeLine) const
    {
        return "File name : " + m_path + "\r\n" + sizeLine + CrcLine(bytes);
    }

    // Messages() gives only the texts of the boxes; this separates them by kind, so that a warning
    // can be told from an error with the same text.
    std::vector<CRecordingOutput::SEvent> MessagesOf(MessageKind kind) const
    {
        std::vector<CRecordingOutput::SEvent> found;
        for (const auto& e : output.Events())
            if (e.type == EventType::Message && e.kind == kind) found.push_back(e);
        return found;
    }

    // A refusal: exactly one error box with this text, the progress bar back to
    // normal and empty, and nothing kept that a transfer could send.
    void ExpectRefused(bool passed, const std::string& text)
    {
        // The load runs as this call's argument, so it is complete before any check here. The
        // order in which a call's arguments are evaluated is not fixed, so the text passed beside
        // it must not depend on what the load changes.
        EXPECT_FALSE(passed);
        // A failed ASSERT leaves this helper only: the checks below are skipped, but the calling
        // test goes on.
        ASSERT_EQ(output.Messages(), std::vector<std::string>{text});
        EXPECT_EQ(MessagesOf(MessageKind::Error).size(), 1u);
        EXPECT_FALSE(output.Progress().busy);
        // The bar's range follows the kept size even on a refusal, since the size was stored
        // before the file was turned down.
        EXPECT_EQ(output.Progress().maximum, ProgressUnits(m_kept.size));
        EXPECT_TRUE(m_data.empty());
    }

    test::CTempDir dir;
    // Collects events over all loads of a test until Clear() is called.
    CRecordingOutput output;
    std::string m_path;
    // What a run remembers between loads. Its end is -1 as long as no image end has been found.
    SRunImage m_kept;
    std::vector<uint8_t> m_data;
};

// --- What every load does ------------------------------------------------

struct SSizeCase {
    size_t length;
    // The size line split as it is posted to the log, one entry per post; the last one carries the
    // line end.
    std::vector<std::string> pieces;
};

// Below 1,000 the number stands alone. With two groups the first is padded to three places, so
// 12345 gives " 12," and "345"; with three groups it is not padded, so 1000000 starts with "1,".
// Random bytes pass because the contents are not examined for port byte 0xB1. The last length,
// 8388608, is exactly 8 MiB and still loads.
TEST_F(LoadFirmware, SizeLineIsGroupedInThreesOnePiecePerGroup)
{
    const SSizeCase cases[] = {
        {1, {"File size : 1\r\n"}},
        {999, {"File size : 999\r\n"}},
        {1000, {"File size :   1,", "000\r\n"}},
        {12345, {"File size :  12,", "345\r\n"}},
        {999999, {"File size : 999,", "999\r\n"}},
        {1000000, {"File size : 1,", "000,", "000\r\n"}},
        {8388608, {"File size : 8,", "388,", "608\r\n"}},
    };
    for (const SSizeCase& c : cases) {
        output.Clear();
        const Bytes bytes = test::PseudoRandomBytes(c.length, 9);
        ASSERT_TRUE(Load(bytes, 0xB1)) << c.length;
        // Built after the load, because Load sets m_path.
        std::vector<std::string> expected = {"File name : " + m_path + "\r\n"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        expected.push_back(CrcLine(bytes));
        EXPECT_EQ(LogPieces(), expected) << c.length;
        EXPECT_EQ(m_kept.size, c.length);
        EXPECT_EQ(m_data, bytes);
    }
}

// One byte over 8 MiB. The refusal comes before even the file name is logged, but the length is
// kept.
TEST_F(LoadFirmware, AboveEightMebibytesIsRefusedBeforeAnyLogLine)
{
    ExpectRefused(Load(Bytes(8388609, 0x11), 0xB1), "File size 8388609 is too max !");
    EXPECT_EQ(output.LogText(), "");
    EXPECT_EQ(m_kept.size, 8388609u);
}

// The lengths are 2 GiB and 5 GiB. Held in a signed 32-bit number the first would turn negative,
// and cut to 32 bits the second would read as 1 GiB, so the message shows whether the full length
// survives.
TEST_F(LoadFirmware, TooLargeShowsTheRealLengthBeyondTwoAndFourGibibytes)
{
    for (const uint64_t length : {uint64_t{0x80000000}, uint64_t{5} << 30}) {
        output.Clear();
        const std::string path = dir.Write("huge.bin", {});
        std::error_code error;
        // Sets the length without writing the contents, so a file system with sparse files needs
        // hardly any space for it. Where that fails, the test is skipped instead of failing.
        std::filesystem::resize_file(std::filesystem::path(std::u8string(path.begin(), path.end())), length, error);
        if (error) GTEST_SKIP() << "no room for a sparse file of " << length << " bytes";
        m_path = path;
        // LoadKept and not Load, which would write the file anew from bytes in memory.
        ExpectRefused(LoadKept(0xA1), "File size " + std::to_string(length) + " is too max !");
        EXPECT_EQ(output.LogText(), "");
    }
}

TEST_F(LoadFirmware, FilesThatCannotBeLoaded)
{
    ExpectRefused(Load({}, 0xA1), "File is empty !");
    EXPECT_EQ(m_kept.size, 0u);
    EXPECT_EQ(output.LogText(), "");

    output.Clear();
    m_path = dir.PathOf("missing.bin");
    ExpectRefused(LoadKept(0xA1), "Open file err !");
    EXPECT_EQ(output.LogText(), "");

    output.Clear();
    // A folder exists under its name but cannot be read as a file; it gets the same box as a
    // missing one.
    std::filesystem::create_directory(dir.Path() / "folder");
    m_path = dir.PathOf("folder");
    ExpectRefused(LoadKept(0xA1), "Open file err !");
    EXPECT_EQ(output.LogText(), "");
}

TEST_F(LoadFirmware, ProgressIsBusyFromTheStartOfALoadThatPasses)
{
    ASSERT_TRUE(Load(test::McuImage(), 0xA1));
    const auto events = output.Events();
    // front() on an empty list is undefined, so this check has to end the test first.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().type, EventType::Busy);
    // A load that passes leaves the bar busy, while ExpectRefused wants it back to normal after a
    // refusal.
    EXPECT_TRUE(output.Progress().busy);
}

TEST_F(LoadFirmware, NonAsciiPath)
{
    const Bytes image = test::McuImage();
    // The name has to survive both the opening of the file and the log, byte for byte.
    ASSERT_TRUE(Load(image, 0xA1, "固件 v1.bin"));
    EXPECT_NE(output.LogText().find("固件 v1.bin\r\n"), std::string::npos);
    EXPECT_EQ(m_data, image);
}

// --- MCU images ----------------------------------------------------------

TEST_F(LoadFirmware, PlainApplicationImageWholeLog)
{
    // The start is the end less the length: 0xA000 - 0x6000 = 0x4000. The content is tried in its
    // decrypted form first, which for a plain file fails at the start; hence the error line in the
    // log of an image that passes.
    const Bytes image = test::McuImage({.length = 0x6000, .endOffset = 0xA000});
    m_kept.encrypted = true;  // left by an earlier load
    ASSERT_TRUE(Load(image, 0xA1));
    EXPECT_EQ(output.LogText(), Header(image, "File size :  24,576\r\n") +
                                    "@@@@@ File start format err !\r\n"
                                    "@@@@@ MCU fw is not encrypted\r\n"
                                    "File start : 0x4000\r\n");
    EXPECT_TRUE(output.Messages().empty());
    EXPECT_EQ(output.Status(), "MCU Fw Unencrypt\r\n");
    EXPECT_FALSE(m_kept.encrypted);
    EXPECT_EQ(m_kept.end, 0xA000);
    EXPECT_EQ(m_kept.startAddr, 0x4000u);
    EXPECT_EQ(m_kept.size, 0x6000u);
    EXPECT_EQ(m_data, image);
}

TEST_F(LoadFirmware, EncryptedApplicationImage)
{
    const Bytes plain = test::McuImage({.length = 0x6000, .endOffset = 0xA000});
    // Encryption keeps the length, so the size line stays at 24,576. The CRC line covers the
    // encrypted bytes, while the start address comes from the decrypted content.
    const Bytes file = test::Encrypted(plain);
    ASSERT_TRUE(Load(file, 0xA1));
    EXPECT_EQ(output.LogText(), Header(file, "File size :  24,576\r\n") +
                                    "@@@@@ MCU fw is encrypted\r\n"
                                    "File start : 0x4000\r\n");
    EXPECT_EQ(output.Status(), "MCU Fw encrypt\r\n");
    EXPECT_TRUE(m_kept.encrypted);
    EXPECT_EQ(m_kept.startAddr, 0x4000u);
    // The file's own (encrypted) bytes, not the decrypted ones that were checked.
    EXPECT_EQ(m_data, file);
}

TEST_F(LoadFirmware, TheFirmwareKeyIsTheConfiguredOne)
{
    // The key is handed to the load as an argument and g_fwKey stays as it is, which lets the last
    // step load the same bytes with the default key.
    SSettings settings;
    settings.fwKey = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    const Bytes file = test::Encrypted(test::McuImage(), settings.fwKey);
    m_path = dir.Write("custom.bin", file);
    ASSERT_TRUE(LoadKept(0xA1, settings.fwKey));
    EXPECT_TRUE(m_kept.encrypted);
    EXPECT_EQ(m_data, file);

    // With the default key the same file is neither form.
    EXPECT_FALSE(Load(file, 0xA1));
}

// The image is well formed, so its form and start are logged before the target's rule refuses it:
// port byte 0xA0 wants a start of 0. The second image ends at 0x2000 and is 0x2000 long, which
// gives 0.
TEST_F(LoadFirmware, BootLoaderImageMustStartAtZero)
{
    const Bytes image = test::McuImage({.length = 0x6000, .endOffset = 0xA000});
    ExpectRefused(Load(image, 0xA0), "Bootloader start add 0x4000 err !");
    EXPECT_EQ(output.LogText(), Header(image, "File size :  24,576\r\n") +
                                    "@@@@@ File start format err !\r\n"
                                    "@@@@@ MCU fw is not encrypted\r\n"
                                    "File start : 0x4000\r\n");

    output.Clear();
    const Bytes bootLoader = test::McuImage({.length = 0x2000, .endOffset = 0x2000});
    ASSERT_TRUE(Load(bootLoader, 0xA0));
    EXPECT_EQ(m_kept.startAddr, 0u);
    EXPECT_EQ(m_data, bootLoader);
}

// The opposite rule for port byte 0xA1: the same 0x2000-byte image that passes as a boot loader is
// refused here, after its start has been logged.
TEST_F(LoadFirmware, ApplicationImageMustNotStartAtZero)
{
    const Bytes image = test::McuImage({.length = 0x2000, .endOffset = 0x2000});
    ExpectRefused(Load(image, 0xA1), "Firmware start add 0x0 err !");
    EXPECT_NE(output.LogText().find("File start : 0x0\r\n"), std::string::npos);
}

// 0xFF filler after an image (objcopy --pad-to, srec_cat -fill, a
// programmer's page padding) would move its start, the trailer's end less the
// file's length, down by the filler's length: written there, the image lands
// below its place, over what the flash holds (a boot loader, perhaps). Such a
// file is refused before anything is sent, saying how much filler it carries
// and where the image starts without it; the initialised data that a trailer
// accounts for is no filler, even where it ends in 0xFF.
TEST_F(LoadFirmware, PaddedImageIsRefusedWithWhereItStartsWithoutTheFiller)
{
    const Bytes sample = test::McuImage();  // 0x6000 bytes ending at 0xA000
    // Takes the image by value, so the shared samples stay unpadded for the cases that follow.
    const auto padded = [](Bytes image, size_t filler) {
        image.insert(image.end(), filler, 0xFF);
        return image;
    };
    // As a linker leaves it: the trailer, then 24 bytes of data it accounts for.
    const Bytes linked = test::McuImage({.length = 0x1000, .endOffset = 0x4000, .dataAfter = 24});
    // Half of the 24 data bytes become 0xFF, and the trailer still accounts for them. Padded by 24
    // more, the file ends in at least 36 bytes of 0xFF, yet the message must say 24: counting the
    // run at the end of the file is not enough.
    Bytes dataEndingInFF = linked;
    std::fill(dataEndingInFF.end() - 12, dataEndingInFF.end(), 0xFF);
    const struct {
        const char* what;
        Bytes file;
        uint8_t portByte;
        std::optional<size_t> filler;  // refused for this much filler; passes at `start` otherwise
        uint32_t start;
    } cases[] = {
        {"16 bytes", padded(sample, 16), 0xA1, 16, 0x4000},
        {"4 KiB", padded(sample, 0x1000), 0xA1, 0x1000, 0x4000},
        {"filler in the sample's shape", test::McuImage({.length = 0x1000, .endOffset = 0x9000, .fillerAfter = 0x100}),
         0xA3, 0x100, 0x8100},
        {"a linked image", linked, 0xA1, std::nullopt, 0x3000},
        {"a linked image whose data ends in 0xFF", dataEndingInFF, 0xA1, std::nullopt, 0x3000},
        {"a linked image with 204 bytes of data",
         test::McuImage({.length = 0x1000, .endOffset = 0x4000, .dataAfter = 204}), 0xA1, std::nullopt, 0x3000},
        {"a linked image padded by 24", padded(linked, 24), 0xA1, 24, 0x3000},
        {"a linked image whose data ends in 0xFF, padded", padded(dataEndingInFF, 24), 0xA1, 24, 0x3000},
        {"a boot loader padded", padded(test::McuImage({.length = 0x2000, .endOffset = 0x2000}), 0x800), 0xA0,
         0x800, 0},
        {"padded, then encrypted", test::Encrypted(padded(linked, 24)), 0xA1, 24, 0x3000},
        {"encrypted, then padded", padded(test::Encrypted(linked), 24), 0xA1, 24, 0x3000},
        {"encrypted, then padded, in the sample's shape", padded(test::Encrypted(sample), 16), 0xA1, 16, 0x4000},
        {"a linked image, encrypted", test::Encrypted(dataEndingInFF), 0xA1, std::nullopt, 0x3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        output.Clear();
        // Several cases expect the same start address, so one left by the case before would let a
        // load that found none pass the check.
        m_kept = {};
        const bool passed = Load(c.file, c.portByte);
        if (!c.filler) {
            // The message after << is evaluated only when the check fails, so front() is not
            // called on the empty list of a load that passed.
            EXPECT_TRUE(passed) << output.Messages().front();
            EXPECT_EQ(m_kept.startAddr, c.start);
            continue;
        }
        // The length without filler. For the 4 KiB case 0x7000 - 0x1000 = 0x6000, and the expected
        // text says start 0x4000, end 0xA000. In the 0xA3 case the filler is part of the 0x1000
        // bytes, which leaves 0xF00 and a start of 0x8100.
        const uint32_t length = static_cast<uint32_t>(c.file.size() - *c.filler);
        char text[200];
        std::snprintf(text, sizeof text,
                      "STM *.bin ends in %zu bytes of 0xFF filler, which would move its start down: without it the "
                      "image starts at 0x%X (end 0x%X less length 0x%X) !",
                      *c.filler, c.start, c.start + length, length);
        ExpectRefused(passed, text);
        // No start is shown that the image's own bytes contradict.
        EXPECT_EQ(output.LogText().find("File start :"), std::string::npos) << output.LogText();
    }
}

TEST_F(LoadFirmware, OfTwoTrailersTheOneNearerTheEndWins)
{
    Bytes image = test::McuImage({.length = 0x1000, .endOffset = 0x9000, .dataAfter = 0x40});
    // Adds a second, earlier trailer that names 0x7000 as the end. Were it taken, the start would
    // be 0x7000 - 0x1000 = 0x6000; the later one gives 0x9000 - 0x1000 = 0x8000.
    test::PutRegionTrailer(image, 0x800, 0x7000);
    ASSERT_TRUE(Load(image, 0xA1));
    EXPECT_EQ(m_kept.startAddr, 0x8000u);

    // The earlier one counts once the later one is gone.
    output.Clear();
    // Wipes the later trailer, the 32 bytes that end 0x40 before the end of the image: offsets
    // 0xFA0 to 0xFBF.
    for (size_t i = 0x1000 - 0x40 - 32; i < 0x1000 - 0x40; ++i) image[i] = 0x00;
    ASSERT_TRUE(Load(image, 0xA1));
    EXPECT_EQ(m_kept.startAddr, 0x6000u);
}

// Bytes in front of an image would move its start (end minus length) below
// where it was built for: 0x3000 becomes 0x2FE8 with 24 bytes. Such a file
// must be refused, never written 24 bytes early.
TEST_F(LoadFirmware, ImagePaddedInFrontIsRefused)
{
    const Bytes image = test::McuImage({.length = 0x1000, .endOffset = 0x4000});
    // The unpadded image has to pass first, so that the refusals below can only come from the 24
    // bytes in front.
    ASSERT_TRUE(Load(image, 0xA1));
    ASSERT_EQ(m_kept.startAddr, 0x3000u);
    for (uint8_t pad : {0x00, 0xFF}) {
        SCOPED_TRACE(pad);
        output.Clear();
        // 24 is a multiple of four, so the padded 4,120 bytes get past the length check and it is
        // the start check that refuses them.
        Bytes padded(24 + image.size(), pad);
        std::copy(image.begin(), image.end(), padded.begin() + 24);
        // The box has this one text whether the last check failed at the start or at the end of
        // the image; the log lines tell which it was. Here both forms fail at the start, as the
        // vector table is no longer at offset 0.
        ExpectRefused(Load(padded, 0xA1), "STM *.bin end format err !");
        EXPECT_EQ(output.LogText(), Header(padded, "File size :   4,120\r\n") +
                                        "@@@@@ File start format err !\r\n"
                                        "@@@@@ File start format err !\r\n");
    }
}

// 1,001 leaves a remainder of 1. The length is checked before the content, so no format line
// follows the header.
TEST_F(LoadFirmware, LengthNotAMultipleOfFour)
{
    const Bytes image = test::PseudoRandomBytes(1001, 4);
    ExpectRefused(Load(image, 0xA1), "STM *.bin len err,the length is a multiple of 4!");
    EXPECT_EQ(output.LogText(), Header(image, "File size :   1,001\r\n"));
}

TEST_F(LoadFirmware, NeitherFormPasses)
{
    // Encrypted, but its trailer is spoiled: the decrypted content fails at its
    // end, the raw content at its start.
    Bytes plain = test::McuImage({.length = 0x800, .endOffset = 0x5000});
    plain[0x800 - 32 + 19] = 0x77;  // the end word leaves the flash window
    // Encrypted after the trailer was spoiled, so that decryption brings the spoiled trailer back
    // and the failure is at the end, not at the start.
    const Bytes file = test::Encrypted(plain);
    ExpectRefused(Load(file, 0xA1), "STM *.bin end format err !");
    EXPECT_EQ(output.LogText(), Header(file, "File size :   2,048\r\n") +
                                    "@@@@@ File end format err !\r\n"
                                    "@@@@@ File start format err !\r\n");
    // No end was accepted in either form, so the kept one is still unset.
    EXPECT_EQ(m_kept.end, -1);
}

TEST_F(LoadFirmware, TooShortForAVectorTable)
{
    // Both lengths are multiples of four, so these files reach the start check, where each form
    // fails in turn for want of a whole vector table.
    for (size_t length : {4, 12}) {
        output.Clear();
        const Bytes image = test::PseudoRandomBytes(length, 1);
        ExpectRefused(Load(image, 0xA1), "STM *.bin end format err !");
        EXPECT_EQ(output.LogText(), Header(image, "File size : " + std::to_string(length) + "\r\n") +
                                        "@@@@@ File start format err !\r\n"
                                        "@@@@@ File start format err !\r\n");
    }
}

TEST_F(LoadFirmware, VectorTableButNoRoomForATrailer)
{
    // A trailer alone takes 32 bytes, so a file of that size with a vector table at its front
    // passes the start check in its plain form and then fails at its end.
    Bytes image(32, 0xFF);
    test::PutVectorTable(image);
    ExpectRefused(Load(image, 0xA1), "STM *.bin end format err !");
    EXPECT_NE(output.LogText().find("@@@@@ File end format err !\r\n"), std::string::npos);
}

// --- The file changes once it has been read -------------------------------

// The file is read once: rewritten in place or removed after the first check
// of a plain image (where a second read of the file used to be), it changes
// nothing in what is logged, checked and kept.
TEST_F(LoadFirmware, AFileThatChangesOnceReadChangesNothing)
{
    const Bytes image = test::McuImage({.length = 0x1000, .endOffset = 0x9000});
    Bytes longer = image;
    longer.resize(image.size() + 0x1000, 0xFF);
    const Bytes other = test::McuImage({.length = 0x1000, .endOffset = 0xB000});
    // The base address matches the image: 0x9000 - 0x1000 = 0x8000, above the flash base of
    // 0x08000000.
    const Bytes hex = test::TextBytes(test::ToIntelHex(image, 0x08008000));
    const struct {
        const char* what;
        const char* name;
        Bytes file;
        std::optional<Bytes> rewritten;  // none: removed
    } cases[] = {
        {"longer", "image.bin", image, longer},
        {"other bytes", "image.bin", image, other},
        {"removed", "image.bin", image, std::nullopt},
        {"hex elsewhere", "image.hex", hex, test::TextBytes(test::ToIntelHex(image, 0x08009000))},
        {"hex of other bytes", "image.hex", hex, test::TextBytes(test::ToIntelHex(other, 0x08008000))},
        {"hex broken", "image.hex", hex, test::TextBytes(test::ToIntelHex(image, 0x08008000).substr(20))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        output.Clear();
        // Stays false when the hook never fires or the file cannot be changed, so the check after
        // the load also proves that the change took place in the middle of it.
        bool changed = false;
        // The hook runs inside the load, at the line logged when the decrypted form of a plain
        // image fails; by then the file has been read. It refers to locals of this loop pass, so
        // it has to be replaced before the next load.
        output.onLog = [&](std::string_view piece) {
            if (piece != "@@@@@ File start format err !\r\n") return;
            if (c.rewritten) {
                changed = TryRewrite(m_path, *c.rewritten);
            } else {
                std::error_code error;
                changed = std::filesystem::remove(dir.Path() / c.name, error);
            }
        };
        ASSERT_TRUE(Load(c.file, 0xA1, c.name)) << testing::PrintToString(output.Messages());
        // Windows too: the file is closed once read.
        EXPECT_TRUE(changed);
        EXPECT_EQ(m_data, image);
        EXPECT_EQ(m_kept.startAddr, 0x8000u);
        EXPECT_EQ(m_kept.size, image.size());
        // Only a converted file has a form line. The size, CRC and start that follow describe the
        // flat image in both cases, so the rest of the log is the same for binary and hex.
        const std::string form = c.file == image ? "" : "File form : Intel HEX, converted to 4096 bytes from 0x08008000\r\n";
        EXPECT_EQ(output.LogText(), "File name : " + m_path + "\r\n" + form + "File size :   4,096\r\n" +
                                        CrcLine(image) +
                                        "@@@@@ File start format err !\r\n@@@@@ MCU fw is not encrypted\r\n"
                                        "File start : 0x8000\r\n");
        EXPECT_TRUE(output.Messages().empty());
    }
}

// --- CPLD, EEPROM, flash and other targets --------------------------------

TEST_F(LoadFirmware, PlainCpld)
{
    m_kept.startAddr = 0x4000;  // left by an earlier MCU load
    const Bytes file = test::CpldImage(600);
    ASSERT_TRUE(Load(file, 0xC1));
    // Unlike an MCU image, a CPLD image logs no error line for a form that did not fit.
    EXPECT_EQ(output.LogText(), Header(file, "File size : 600\r\n") + "@@@@@ CPLD fw is not encrypted\r\n");
    EXPECT_EQ(output.Status(), "CPLD Fw Unencrypt\r\n");
    EXPECT_FALSE(m_kept.encrypted);
    EXPECT_EQ(m_kept.startAddr, 0u);
    EXPECT_EQ(m_data, file);
}

TEST_F(LoadFirmware, EncryptedCpld)
{
    const Bytes file = test::Encrypted(test::CpldImage(1500));
    ASSERT_TRUE(Load(file, 0xC1));
    // The wording differs from the MCU line, "crypted" against "encrypted", and is compared letter
    // for letter.
    EXPECT_EQ(output.LogText(), Header(file, "File size :   1,500\r\n") + "@@@@@ CPLD fw is crypted\r\n");
    EXPECT_EQ(output.Status(), "CPLD Fw encrypt\r\n");
    EXPECT_TRUE(m_kept.encrypted);
    EXPECT_EQ(m_data, file);
}

TEST_F(LoadFirmware, CpldWithoutMarker)
{
    // One file lacks the marker, the other is only 4 bytes long. Both end in the same box, with
    // nothing logged after the header.
    for (const Bytes& file : {test::CpldImage(600, false), test::CpldImage(4)}) {
        output.Clear();
        ExpectRefused(Load(file, 0xC1), "FPGA *.vem start format err !");
        EXPECT_EQ(output.LogText(),
                  Header(file, "File size : " + std::to_string(file.size()) + "\r\n"));
    }
}

TEST_F(LoadFirmware, EdidHeaderMismatchOnlyWarns)
{
    // An earlier encrypted MCU load must not make the EDID block go out unencrypted.
    ASSERT_TRUE(Load(test::Encrypted(test::McuImage()), 0xA1));
    ASSERT_TRUE(m_kept.encrypted);
    output.Clear();

    // The second block is shorter than the header it is compared with. Its 3 bytes also show that
    // the multiple-of-four rule does not hold for this target.
    for (const Bytes& file : {test::EdidBlock(false), Bytes{0x00, 0xFF, 0xFF}}) {
        output.Clear();
        ASSERT_TRUE(Load(file, 0xE1));
        const auto warnings = MessagesOf(MessageKind::Warning);
        // The box is a warning and the load still passes, so the data is kept and can be sent.
        ASSERT_EQ(output.Messages(), std::vector<std::string>{"EDID format err start !"});
        EXPECT_EQ(warnings.size(), 1u);
        EXPECT_FALSE(output.Progress().busy);  // the box ends the busy display
        EXPECT_FALSE(m_kept.encrypted);
        EXPECT_EQ(m_kept.startAddr, 0u);
        EXPECT_EQ(m_data, file);
        EXPECT_EQ(output.LogText(), Header(file, "File size : " + std::to_string(file.size()) + "\r\n"));
    }

    output.Clear();
    ASSERT_TRUE(Load(test::EdidBlock(), 0xE1));
    EXPECT_TRUE(output.Messages().empty());
    EXPECT_TRUE(output.Progress().busy);
}

TEST_F(LoadFirmware, Flash)
{
    // Leaves a start of 0x4000 in m_kept, so the 0 expected below shows that the flash load resets
    // it.
    ASSERT_TRUE(Load(test::McuImage(), 0xA1));
    output.Clear();
    const Bytes file = test::HtmlBundle();
    ASSERT_TRUE(Load(file, 0xF1));
    EXPECT_EQ(output.Status(), "HTML Fw\r\n");
    // Set although nothing was decrypted: the transfer encrypts the blocks only of images kept as
    // not encrypted, so this makes the bundle go out as it is.
    EXPECT_TRUE(m_kept.encrypted);
    EXPECT_EQ(m_kept.startAddr, 0u);
    EXPECT_EQ(output.LogText(), Header(file, "File size : " + std::to_string(file.size()) + "\r\n"));
    EXPECT_EQ(m_data, file);
}

TEST_F(LoadFirmware, OtherTargetsAreNotLookedInto)
{
    for (const uint8_t portByte : {0xB1, 0xD1, 0x51}) {
        ASSERT_TRUE(Load(test::Encrypted(test::McuImage()), 0xA1));  // sets both attributes
        // Cleared after the MCU load, whose status line would otherwise be found by the search for
        // status events below.
        output.Clear();
        const Bytes file = test::Encrypted(test::McuImage());  // even an MCU image is not checked
        ASSERT_TRUE(Load(file, portByte)) << int{portByte};
        EXPECT_EQ(output.LogText(), Header(file, "File size :  24,576\r\n"));
        EXPECT_TRUE(output.Messages().empty());
        for (const auto& e : output.Events()) EXPECT_NE(e.type, EventType::Status);
        // Not examined, the file counts as plain even though it is encrypted here, so a transfer
        // would encrypt its blocks once more.
        EXPECT_FALSE(m_kept.encrypted);
        EXPECT_EQ(m_kept.startAddr, 0u);
        EXPECT_EQ(m_data, file);
    }
}

TEST_F(LoadFirmware, EverySampleImagePassesForItsTarget)
{
    const struct {
        const char* kind;
        uint8_t portByte;
        bool encrypted;
    } samples[] = {{"mcu", 0xA1, false}, {"mcu-encrypted", 0xA1, true}, {"cpld", 0xC1, false},
                   {"edid", 0xE1, false}, {"html", 0xF1, true}};
    for (const auto& s : samples) {
        output.Clear();
        const Bytes image = test::SampleImage(s.kind);
        ASSERT_TRUE(Load(image, s.portByte)) << s.kind;
        EXPECT_TRUE(output.Messages().empty()) << s.kind;
        EXPECT_EQ(m_kept.encrypted, s.encrypted) << s.kind;
    }
    // An unknown kind gives no bytes, so a mistyped name in the table above shows up as a refused
    // load.
    EXPECT_TRUE(test::SampleImage("nonsense").empty());
}

// --- Intel HEX and S-records -----------------------------------------------

TEST_F(LoadFirmware, HexApplicationImageWholeLog)
{
    const Bytes image = test::McuImage({.length = 0x6000, .endOffset = 0xA000});
    // The text carries the full flash address, 0x08004000, while the start shown and kept is the
    // offset 0x4000.
    const std::string hex = test::ToIntelHex(image, 0x08004000);
    ASSERT_TRUE(Load(test::TextBytes(hex), 0xA1, "app.hex"));
    EXPECT_EQ(output.LogText(), "File name : " + m_path + "\r\n" +
                                    "File form : Intel HEX, converted to 24576 bytes from 0x08004000\r\n" +
                                    "File size :  24,576\r\n" + CrcLine(image) +
                                    "@@@@@ File start format err !\r\n"
                                    "@@@@@ MCU fw is not encrypted\r\n"
                                    "File start : 0x4000\r\n");
    EXPECT_TRUE(output.Messages().empty());
    EXPECT_EQ(output.Status(), "MCU Fw Unencrypt\r\n");
    EXPECT_FALSE(m_kept.encrypted);
    EXPECT_EQ(m_kept.startAddr, 0x4000u);
    // What is sent is the flat image, not the text.
    EXPECT_EQ(m_kept.size, 0x6000u);
    EXPECT_EQ(m_data, image);
}

TEST_F(LoadFirmware, MalformedSRecordsAreRefusedWithTheirLine)
{
    std::string srec = test::ToSRecords(test::McuImage(), 0x08004000);
    // The match begins at the line break, so two characters on is the type digit. The first data
    // record is the second line of the text, which is the line number the box has to name.
    srec[srec.find("\nS3") + 2] = '4';  // the first data record becomes S4
    ExpectRefused(Load(test::TextBytes(srec), 0xA1, "app.s37"), "S-record line 2: S4 is reserved, not a record type");
    EXPECT_EQ(output.LogText(), "File name : " + m_path + "\r\n");
    // There was no flat image to measure, so the size kept is that of the text file.
    EXPECT_EQ(m_kept.size, srec.size());
}

TEST_F(LoadFirmware, ARefusalDropsWhatAnEarlierLoadKept)
{
    ASSERT_TRUE(Load(test::McuImage(), 0xA1));
    // Without this check the empty m_data expected after the refusal would prove nothing.
    ASSERT_FALSE(m_data.empty());
    output.Clear();
    ExpectRefused(Load(test::PseudoRandomBytes(1001, 1), 0xA1),
                  "STM *.bin len err,the length is a multiple of 4!");
}

}  // namespace
}  // namespace vantix
