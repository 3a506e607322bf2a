// vantix check run as a separate process, as an operator or a script runs it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/image_builder.h"
#include "support/run_process.h"
#include "support/system_text.h"
#include "support/temp_dir.h"
#include "support/text_image_writer.h"

namespace vantix {
namespace {

using test::Bytes;

// Windows writes redirected text with CR LF; compare lines as LF.
std::string Lf(std::string text)
{
    // A CR is dropped when an LF follows it, and a lone CR stays: "a\r\nb\rc" becomes "a\nb\rc".
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out.push_back(text[i]);
    return out;
}

// GoogleTest builds a new fixture object for each test, so dir is constructed anew and lives until
// that test ends. Paths it hands out should not be kept beyond the test body.
class VantixCheck : public ::testing::Test {
protected:
    // Runs the program with "check" put before the given arguments and env passed on to
    // RunProcess. Both streams go through Lf before they are returned, so the expectations below
    // can be written with plain LF on any platform.
    test::SProcessResult Check(std::vector<std::string> args,
                               const std::vector<std::pair<std::string, std::string>>& env = {})
    {
        // The list is a copy, so the caller's arguments stay as they were; UsageErrors prints them
        // after the call.
        args.insert(args.begin(), "check");
        test::SProcessResult r = test::RunProcess(VANTIX_EXE, args, env);
        r.out = Lf(r.out);
        r.err = Lf(r.err);
        return r;
    }

    test::CTempDir dir;
};

TEST_F(VantixCheck, PlainApplicationImagePasses)
{
    // The start is worked out from the end and the length: 0xA000 - 0x6000 = 0x4000, which the log
    // shows below. The same length, 0x6000, is the 24,576 bytes of the size line.
    const std::string path = dir.Write("app.bin", test::McuImage({.length = 0x6000, .endOffset = 0xA000}));
    const auto r = Check({"--port", "A1", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string expectedTail = "\nFile size :  24,576\n";
    // rfind with position 0 can match at the very beginning alone, so this tests for a prefix
    // without searching the rest of the log.
    EXPECT_EQ(r.out.rfind("File name : " + path + "\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(expectedTail), std::string::npos) << r.out;
    // The log holds a line ending in "err !" although the image passes. The result is carried by
    // the exit status and the empty error stream, not by the wording of the log.
    EXPECT_NE(r.out.find("\n@@@@@ File start format err !\n@@@@@ MCU fw is not encrypted\nFile start : 0x4000\n"),
              std::string::npos)
        << r.out;
    // Lf keeps a CR that has no LF after it, so this still finds a stray one.
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
}

TEST_F(VantixCheck, DefaultPortIsA1)
{
    // Length and end offset are equal, so the image starts at 0x2000 - 0x2000 = 0x0. No port is
    // given below, and the refusal names A1, which shows the default.
    const std::string path = dir.Write("boot.bin", test::McuImage({.length = 0x2000, .endOffset = 0x2000}));
    const auto r = Check({path});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.err.starts_with("error: Firmware start add 0x0 err !\nnote: the target byte A1 names an MCU application"))
        << r.err;
    // A refusal on the start address comes with the log, unlike a refused port, which leaves the
    // output empty.
    EXPECT_NE(r.out.find("File start : 0x0\n"), std::string::npos) << r.out;
}

TEST_F(VantixCheck, BootLoaderImageNeedsAdmin)
{
    // The image is the one that DefaultPortIsA1 sees refused for A1. Here it is right for its
    // target, so the two runs differ in --admin alone.
    const std::string path = dir.Write("boot.bin", test::McuImage({.length = 0x2000, .endOffset = 0x2000}));
    auto r = Check({"--port", "A0", path});
    EXPECT_EQ(r.exitCode, 3);
    // Without --admin the target itself is refused and nothing of the file is logged, not even its
    // name.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("error: Err port.\n", 0), 0u) << r.err;

    r = Check({"--admin", "--port", "A0", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

TEST_F(VantixCheck, RefusedImage)
{
    // 1001 = 4 * 250 + 1, so the length breaks the multiple-of-4 rule whatever the bytes hold.
    const std::string path = dir.Write("odd.bin", test::PseudoRandomBytes(1001, 1));
    const auto r = Check({"--port", "A1", path});
    EXPECT_EQ(r.exitCode, 3);
    // The refusal, then in plain words what was checked and what would pass.
    EXPECT_TRUE(r.err.starts_with("error: STM *.bin len err,the length is a multiple of 4!\n"
                                  "note: the target byte A1 names an MCU application, so the file must be an "
                                  "application image: an ARM Cortex-M image ("))
        << r.err;
    EXPECT_NE(r.err.find("a CPLD file needs a Cx target, an EDID block an Ex target, an HTML bundle an Fx target\n"),
              std::string::npos)
        << r.err;
    // The log of this refusal has the CRC line but none of the "@@@@@" lines that tell about the
    // content. A change in the order of the checks would show here.
    EXPECT_EQ(r.out.find("@@@@@"), std::string::npos);
    EXPECT_NE(r.out.find("File crc  : "), std::string::npos);

    // The log's words, then which file and why.
    const std::string missingPath = dir.PathOf("missing.bin");
    // Nothing was written under this name, so opening it fails. The reason is compared with the
    // text the test helper gives for the same system error, which keeps the expectation free of
    // any one platform's wording.
    const auto missing = Check({missingPath});
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_EQ(missing.err, "error: Open file err !\nnote: cannot open '" + missingPath +
                               "': " + test::SystemErrorText(test::FileNotFoundError()) + "\n");
    EXPECT_EQ(missing.out, "");
    // A directory exists but cannot be read as an image. It gets a note of its own in place of a
    // system error text, under the same first line as the missing file.
    std::filesystem::create_directory(dir.Path() / "folder");
    const auto folder = Check({dir.PathOf("folder")});
    EXPECT_EQ(folder.exitCode, 3);
    EXPECT_EQ(folder.err, "error: Open file err !\nnote: '" + dir.PathOf("folder") + "' is a directory\n");
    // With --json the refusal is found on standard output, while the exit status stays 3. The
    // expected text stops before the path, because JSON escapes the backslashes that a Windows
    // path contains.
    const auto json = Check({"--json", missingPath});
    EXPECT_EQ(json.exitCode, 3);
    EXPECT_NE(json.out.find("\"verdict\": \"refused\", \"reason\": \"Open file err !\", \"note\": \"cannot open '"),
              std::string::npos)
        << json.out;

    // The file name ends in .jed, yet the missing marker is enough for a refusal: the target byte
    // decides which content is expected.
    const auto cpld = Check({"-t", "C1", dir.Write("nomarker.jed", test::CpldImage(600, false))});
    EXPECT_EQ(cpld.exitCode, 3);
    EXPECT_NE(cpld.err.find("note: the target byte C1 names a CPLD, so the file must be a CPLD file that begins "
                            "with its three-byte marker"),
              std::string::npos)
        << cpld.err;
}

// Filler after the region trailer makes the file longer than the image the
// trailer ends: it has no start in the flash, and no start is shown.
TEST_F(VantixCheck, AFileLongerThanItsImageIsRefused)
{
    // Taking the whole length from the end offset would give 0xA000 - 0x16000, which is below
    // zero. That is why the run must end in a refusal and not in a wrapped-round start address.
    const std::string path =
        dir.Write("padded.bin", test::McuImage({.length = 0x16000, .endOffset = 0xA000, .fillerAfter = 0x10000}));
    const auto r = Check({path});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.err.starts_with("error: STM *.bin len 0x16000 err,longer than its image, which the region trailer "
                                  "ends at 0xA000 (padded?) !\nnote: "))
        << r.err;
    // The encryption line is logged even though the length is refused; the start line alone is
    // held back.
    EXPECT_NE(r.out.find("@@@@@ MCU fw is not encrypted\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("File start :"), std::string::npos) << r.out;
}

// The raw file is checked first and its log serves as the model. Each text form of the same bytes
// must then give that log again, apart from its opening lines.
TEST_F(VantixCheck, HexAndSRecordFilesAreCheckedAsTheirFlatImage)
{
    const test::Bytes image = test::McuImage({.length = 0x6000, .endOffset = 0xA000});
    const auto raw = Check({dir.Write("app.bin", image)});
    // The loop builds its expectations from raw.out, so the test stops here if the raw run failed.
    ASSERT_EQ(raw.exitCode, 0) << raw.err;
    const struct {
        const char* name;
        std::string text;
        const char* form;
    } cases[] = {
        {"app.hex", test::ToIntelHex(image, 0x08004000), "Intel HEX"},
        {"app.SREC", test::ToSRecords(image, 0x08004000), "S-record"},
        {"app.txt", test::ToIntelHex(image, 0x08004000), "Intel HEX"},
    };
    // The names vary on purpose with the content: .SREC is in upper case, and .txt says nothing of
    // the form, yet its Intel HEX text must be recognised.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write(c.name, test::TextBytes(c.text));
        const auto r = Check({path});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // The raw image's log, with this name and the line that tells the conversion.
        std::string expected = raw.out;
        // Replaces everything up to and including the first line break, which is the raw file's
        // name line, with two lines. The 24576 bytes are the image's 0x6000, so the conversion
        // adds and loses none.
        expected.replace(0, expected.find('\n') + 1, "File name : " + path + "\nFile form : " + c.form +
                                                          ", converted to 24576 bytes from 0x08004000\n");
        EXPECT_EQ(r.out, expected);
    }

    std::string broken = test::ToIntelHex(image, 0x08004000);
    broken[broken.find("\r\n:") + 3] = 'x';  // the second record's length
    const auto r = Check({dir.Write("broken.hex", test::TextBytes(broken))});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.err.starts_with("error: Intel HEX line 2: column 2 holds 'x', not a hexadecimal digit\n")) << r.err;
    EXPECT_NE(r.err.find("as a raw binary or as Intel HEX or S-records"), std::string::npos) << r.err;
}

TEST_F(VantixCheck, EdidWarningStillPasses)
{
    // The block draws a warning on the error stream, but the exit status stays 0. A script that
    // takes any error output for a failure would misread this case.
    const std::string path = dir.Write("edid.bin", test::EdidBlock(false));
    const auto r = Check({"--port", "E1", path});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "warning: EDID format err start !\n");
}

// A target without content checks takes any file, as an update would; the
// command says that nothing was checked rather than calling it a pass.
TEST_F(VantixCheck, TargetsWithoutChecksSayNothingWasChecked)
{
    // The bytes are arbitrary, so a content check on one of these targets would be likely to
    // refuse them. At 1000 bytes the file is also far below the 8 MiB limit that the F1 note
    // mentions.
    const std::string path = dir.Write("random.bin", test::PseudoRandomBytes(1000, 3));
    const struct {
        const char* target;
        const char* note;
    } cases[] = {
        {"B1", "note: the target byte B1 names a target whose files are not checked: the file was read, nothing in "
               "it was looked at\n"},
        {"D1", "note: the target byte D1 names a target whose files are not checked"},
        {"00", "note: the target byte 00 names a target whose files are not checked"},
        {"F1", "note: the target byte F1 names a flash, whose HTML bundles are not checked: the file was read and is "
               "within the 8 MiB limit, nothing in it was looked at\n"},
    };
    // The notes are compared as prefixes. B1 and F1 spell out their whole line because the endings
    // differ; the other two stop at the part they share with B1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const auto r = Check({"-t", c.target, path});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(r.err.starts_with(c.note)) << r.err;
        EXPECT_NE(r.out.find("File crc  : "), std::string::npos) << r.out;

        // The JSON form has a verdict of its own, "unchecked", with the explanation under "note"
        // and a null reason. The exit status is 0 as for a pass, so the verdict is what tells the
        // two apart.
        const auto json = Check({"--json", "-t", c.target, path});
        EXPECT_EQ(json.exitCode, 0) << json.err;
        EXPECT_NE(json.out.find("\"verdict\": \"unchecked\", \"reason\": null, \"note\": \"the target byte "),
                  std::string::npos)
            << json.out;
    }
    // A target with checks that the file meets passes, without a note.
    const auto passes = Check({"-t", "C1", dir.Write("cpld.bin", test::CpldImage(600))});
    EXPECT_EQ(passes.exitCode, 0) << passes.err;
    EXPECT_EQ(passes.err, "");
}

TEST_F(VantixCheck, BadPortText)
{
    // The image is not what is refused in this test; KeyFromOptionAndEnvironment and
    // JsonInPlaceOfTheLog use the same default image and see it pass.
    const std::string path = dir.Write("app.bin", test::McuImage());
    auto r = Check({"--port", "A1,C0", path});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.err.rfind("error: Allow char '0~9' 'a~f' 'A~F' ' '!\nA space between two characters.\n", 0), 0u)
        << r.err;

    // Refused without a box of its own: the command still says why.
    r = Check({"--port", "00 11 22 33 44 55 66 77 88 99 AA", path});
    // The text has eleven well-formed byte pairs, so the character rule above is met and the
    // refusal has another ground. The match is loose, on one word, and the empty output shows that
    // no file log was begun.
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find("refused"), std::string::npos);
    EXPECT_EQ(r.out, "");
}

TEST_F(VantixCheck, KeyFromOptionAndEnvironment)
{
    const FwKey key = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    const std::string path = dir.Write("enc.bin", test::Encrypted(test::McuImage(), key));

    // With neither option nor variable the encrypted image is refused. This makes the passes below
    // meaningful: they come from the key that was given.
    EXPECT_EQ(Check({path}).exitCode, 3);

    // The digits are in lower case here and in upper case for the variable below; both must give
    // the same eight bytes.
    auto r = Check({"--key", "0123456789abcdef", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("@@@@@ MCU fw is encrypted\n"), std::string::npos) << r.out;

    r = Check({path}, {{"VANTIX_FW_KEY", "0123456789ABCDEF"}});
    EXPECT_EQ(r.exitCode, 0) << r.err;

    // The option wins over the environment.
    r = Check({"--key", "0123456789ABCDEF", path}, {{"VANTIX_FW_KEY", "3A7C19E542B86D0F"}});
    // The variable holds a different key of valid form, so a pass shows that the option's key was
    // the one used.
    EXPECT_EQ(r.exitCode, 0) << r.err;

    // Four digits make two bytes, not the eight of a key. A malformed variable counts as a usage
    // error with exit 2, not as a refused image with exit 3, and the message names the variable.
    r = Check({path}, {{"VANTIX_FW_KEY", "0123"}});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("VANTIX_FW_KEY"), std::string::npos);
}

TEST_F(VantixCheck, UsageErrors)
{
    const std::string path = dir.Write("app.bin", test::McuImage());
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {},
             {path, path},
             {"--port"},
             {"--key", "0123", path},
             {"--key", "0123456789ABCDEG", path},
             {"--admin=yes", path},
         }) {
        const auto r = Check(args);
        EXPECT_EQ(r.exitCode, 2) << testing::PrintToString(args);
        // One line, with where the help is (CR LF on Windows).
        std::string err = r.err;
        std::erase(err, '\r');
        EXPECT_TRUE(err.ends_with("; see 'vantix check --help'\n")) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(r.out, "");
    }
    // A misspelt option is told in one line (see VantixCommands.MisspeltNamesGetOneLineAndTheNearestName).
    const auto r = Check({"--frobnicate", path});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("unknown option '--frobnicate'"), std::string::npos) << r.err;
}

// The help tells where the key comes from and which files are taken; that
// it offers every option is held to the option table (option_tables_test.cpp).
TEST_F(VantixCheck, HelpTellsTheKeysSourceAndTheFileForms)
{
    const auto r = Check({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* part : {"VANTIX_FW_KEY", "Intel HEX", ".s19", "0xFF"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
    EXPECT_EQ(r.err, "");
}

// --json: one line of JSON in place of the log, on every platform; the
// schema itself is checked where a validator runs (the station tests).
TEST_F(VantixCheck, JsonInPlaceOfTheLog)
{
    // The size and start expected below come from the defaults of McuImage. 24576 is 0x6000, so an
    // image starting at 0x4000 ends at 0xA000, as in PlainApplicationImagePasses.
    const std::string app = dir.Write("app.bin", test::McuImage());
    const test::SProcessResult passes = Check({"--json", app});
    EXPECT_EQ(passes.exitCode, 0) << passes.err;
    // regex_match must cover the whole output, and "." does not match a line break, so exactly one
    // line is accepted. Version, path and CRC are left open; the other fields and their order are
    // fixed.
    EXPECT_TRUE(std::regex_match(passes.out,
                                 std::regex("\\{\"program\": \"vantix\", \"version\": \"[0-9.]+\", \"image\": \".*\", "
                                            "\"target\": \"A1\", \"kind\": \"mcu\", \"form\": \"plain\", "
                                            "\"file_format\": \"raw\", \"size\": 24576, \"crc\": \"[0-9A-F]{8}\", "
                                            "\"start_address\": \"0x00004000\", \"verdict\": \"passes\", \"reason\": null, "
                                            "\"note\": null, \"warning\": null\\}\n")))
        << passes.out;
    EXPECT_EQ(passes.err, "");

    // An EEPROM target takes any file, with the EDID warning.
    const test::SProcessResult warned = Check({"--json", "-t", "E1", app});
    // The file is an MCU image, yet the kind is "edid": it follows the target byte, not the
    // content.
    EXPECT_EQ(warned.exitCode, 0);
    EXPECT_NE(warned.out.find("\"kind\": \"edid\""), std::string::npos) << warned.out;
    EXPECT_NE(warned.out.find("\"verdict\": \"passes\", \"reason\": null, \"note\": null, \"warning\": \"EDID format err start !\"}"),
              std::string::npos)
        << warned.out;

    // The same application that passed for A1 is refused for C1. The reason repeats the log's
    // words, and the note is checked for being a string, not null.
    const test::SProcessResult refused = Check({"--json", "-t", "C1", app});
    EXPECT_EQ(refused.exitCode, 3);
    EXPECT_NE(refused.out.find("\"verdict\": \"refused\", \"reason\": \"FPGA *.vem start format err !\", \"note\": \""),
              std::string::npos)
        << refused.out;
}

}  // namespace
}  // namespace vantix
