// The station file: what each key sets, which files are refused and with
// what line and key, and where the paths it names lead.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "station/file_paths.h"
#include "station/station_file.h"
#include "support/temp_dir.h"

namespace vantix::station {
namespace {

using namespace std::string_literals;

// How this system writes a name in a folder.
std::string In(const std::string& folder, const std::string& name)
{
    return folder + (kWindowsPaths ? "\\" : "/") + name;
}

// Parses text that should be good. A refusal fails the test with the parser's reason, and the
// default returned then lets the caller's checks run on rather than read an empty optional.
// Relative names resolve against the folder of path, lines/a by default.
SStationFile Parsed(const std::string& text, const std::string& path = "lines/a/station.ini")
{
    std::string error;
    std::optional<SStationFile> file = ParseStationFile(text, path, &error);
    EXPECT_TRUE(file) << error;
    return file.value_or(SStationFile{});
}

// A file that gives every key but match (which excludes ports).
const char* const kEveryKey =
        "# line 3, firmware 2.1\r\n"
        "[station]\r\n"
        "image = fw/board.bin\r\n"
        "crc = 1a2B3c4D\r\n"
        "target = 02 A1\r\n"
        "baud = 460800\r\n"
        "ports = COM7   COM8\tCOM9\r\n"
        "reset = dtr-reset\r\n"
        "link-timeout = 20\r\n"
        "erase-timeout = 8\r\n"
        "presence = dsr\r\n"
        "boards = 100\r\n"
        "stop-after-failures = 3\r\n"
        "; the scanner types the serial\r\n"
        "serials = ask\r\n"
        "report = records.jsonl\r\n"
        "log-dir = /var/log/line3\r\n"
        "station-id = line 3 / A\r\n"
        "key = 0011223344556677\r\n"
        "preamble = 01020304\r\n";

TEST(StationFile, EveryKeyTakesItsValue)
{
    const SStationFile f = Parsed(kEveryKey);
    const SLineSetup& s = f.setup;
    EXPECT_EQ(s.image, In("lines/a", "fw/board.bin"));
    EXPECT_EQ(s.crc, 0x1A2B3C4Du);
    EXPECT_EQ(s.target, "02 A1");
    EXPECT_EQ(s.baud, 460800);
    EXPECT_EQ(s.ports, (std::vector<std::string>{"COM7", "COM8", "COM9"}));
    EXPECT_FALSE(s.reset.Empty());
    EXPECT_EQ(s.linkTimeoutS, 20);
    EXPECT_EQ(s.eraseTimeoutS, 8);
    EXPECT_EQ(s.presence, BoardPresence::Dsr);
    EXPECT_EQ(s.boards, 100u);
    EXPECT_EQ(s.stopAfterFailures, 3u);
    EXPECT_EQ(s.askSerials, true);
    EXPECT_EQ(s.report, In("lines/a", "records.jsonl"));
    EXPECT_EQ(s.logDir, "/var/log/line3");
    EXPECT_EQ(s.stationId, "line 3 / A");
    // The 16 digits make eight bytes in the order written, so index 7 holds the last pair, 77.
    EXPECT_EQ(s.settings.fwKey[7], 0x77);
    EXPECT_EQ(s.settings.linkPreamble[0], 0x01);
    // Ties the sample text to the key table: a key added to StationFileKeys fails here until
    // kEveryKey gives it too.
    EXPECT_EQ(f.keys.size(), StationFileKeys().size() - 1) << "all but match";
}

// Written back from the table, a file reads as the same set-up: each key
// it gives with the value it holds, a path as it was resolved.
TEST(StationFile, WrittenBackItReadsAsTheSameSetup)
{
    // A path with no folder keeps relative names as written, so the expected text is the same
    // whichever separator the system uses.
    const SStationFile f = Parsed(kEveryKey, "station.ini");
    const std::string written = StationFileText(f);
    // The text is normalised, not copied: comments go, CRLF becomes LF, the CRC is in upper case,
    // one space parts the ports, and the name dtr-reset is spelled out as its steps.
    EXPECT_EQ(written,
              "[station]\n"
              "image = fw/board.bin\n"
              "crc = 1A2B3C4D\n"
              "target = 02 A1\n"
              "baud = 460800\n"
              "ports = COM7 COM8 COM9\n"
              "reset = dtr=1,rts=1,wait=100,dtr=0,wait=50,link,rts=0\n"
              "link-timeout = 20\n"
              "erase-timeout = 8\n"
              "presence = dsr\n"
              "boards = 100\n"
              "stop-after-failures = 3\n"
              "serials = ask\n"
              "report = records.jsonl\n"
              "log-dir = /var/log/line3\n"
              "station-id = line 3 / A\n"
              "key = 0011223344556677\n"
              "preamble = 01020304\n");
    // Read under the same path, because the set-up holds that path and compares it too.
    const SStationFile again = Parsed(written, "station.ini");
    EXPECT_EQ(again.setup, f.setup);
    EXPECT_EQ(again.keys.size(), f.keys.size());

    // Match stands before image here but after it in the result, so the order written is the
    // table's and not the file's. This also covers the one key that kEveryKey cannot give.
    const SStationFile watch = Parsed("[station]\nmatch = 0403:6001:A5:0\nimage = a.bin\nreset = none\n", "station.ini");
    EXPECT_EQ(StationFileText(watch), "[station]\nimage = a.bin\nmatch = 0403:6001:A5:0\nreset = none\n");
    EXPECT_EQ(Parsed(StationFileText(watch), "station.ini").setup, watch.setup);
}

// Lines that end in CR alone, as old Mac editors end them, read as any others.
TEST(StationFile, LinesEndedByCrAlone)
{
    // The doubled CR makes an empty line, which is skipped, and the last line has no ending at all
    // yet still counts.
    const SStationFile f = Parsed("# line 3\r[station]\rimage = /srv/fw.bin\rports = COM7 COM8\r\rbaud = 9600");
    EXPECT_EQ(f.setup.image, "/srv/fw.bin");
    EXPECT_EQ(f.setup.ports, (std::vector<std::string>{"COM7", "COM8"}));
    EXPECT_EQ(f.setup.baud, 9600);
}

TEST(StationFile, WhatItLeavesOutStaysUnset)
{
    // The text opens with a UTF-8 byte order mark, which must be skipped or the first line would
    // not read as [station]. The image line also has no spaces around its equals sign.
    const SStationFile f = Parsed("\xEF\xBB\xBF[station]\nimage=/srv/fw.bin\nmatch = 0403:6001\n");
    EXPECT_EQ(f.keys, (std::vector<std::string>{"image", "match"}));
    // The defaults, but for the image and the match, which makes a watch whose ports bring their boards.
    SLineSetup expected;
    expected.image = "/srv/fw.bin";
    expected.match = SPortMatch{"0403", "6001", ""};
    expected.watch = true;
    expected.presence = BoardPresence::Port;
    expected.stationFile = "lines/a/station.ini";
    EXPECT_EQ(f.setup, expected);
    EXPECT_FALSE(f.setup.linkTimeoutS) << "the station's own: for ever";
}

// One refused text. The text is a std::string because some rows hold a NUL byte, at which a plain
// C string would end; the name becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores.
struct SBadFile {
    const char* name;
    std::string text;
    const char* error;  // what the refusal says, after the file's name
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name where it would
// otherwise dump the struct's bytes.
void PrintTo(const SBadFile& c, std::ostream* os) { *os << c.name; }

class StationFileRefused : public testing::TestWithParam<SBadFile> {};

TEST_P(StationFileRefused, WithItsLineAndKey)
{
    std::string error;
    EXPECT_FALSE(ParseStationFile(GetParam().text, "st.ini", &error));
    // rfind from position 0 matches only at the very start, so the message must begin with the
    // file name and the expected words, while what follows is free. An error with no line to
    // blame, such as ": no image", follows the name directly.
    EXPECT_EQ(error.rfind(std::string("st.ini") + GetParam().error, 0), 0u) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StationFileRefused,
    testing::Values(
        SBadFile{"unknownkey", "[station]\nimage = a.bin\nbauds = 9600\n", ":3: unknown key 'bauds'"},
        SBadFile{"nosection", "image = a.bin\n", ":1: image: comes before the [station] section"},
        SBadFile{"othersection", "[line]\nimage = a.bin\n", ":1: unknown section [line]"},
        SBadFile{"twosections", "[station]\nimage = a.bin\n[station]\n", ":3: a second [station] section"},
        SBadFile{"notakey", "[station]\nimage = a.bin\nports COM7\n", ":3: expected key = value"},
        SBadFile{"twice", "[station]\nimage = a.bin\nbaud = 9600\nbaud = 4800\n",
                 ":4: baud: given a second time (first on line 3)"},
        SBadFile{"noimage", "[station]\nports = COM7\n", ": no image"},
        SBadFile{"emptyfile", "", ": no [station] section"},
        SBadFile{"badbaud", "[station]\nimage = a.bin\nbaud = 12345\n", ":3: baud: must be one of 2400"},
        SBadFile{"baudsign", "[station]\nimage = a.bin\nbaud = -9600\n", ":3: baud: must be one of"},
        SBadFile{"shortcrc", "[station]\nimage = a.bin\ncrc = 1234\n", ":3: crc: must be the image CRC"},
        SBadFile{"badtarget", "[station]\nimage = a.bin\ntarget = A1 Z\n", ":3: target: takes target-port bytes"},
        // The system's own words, and why: A0 is right as bytes.
        SBadFile{"admintarget", "[station]\nimage = a.bin\ntarget = A0\n",
                 ":3: target: Err port. A0 names the MCU boot loader's own image, which is no line's job"},
        SBadFile{"portstwice", "[station]\nimage = a.bin\nports = COM7 COM7\n", ":3: ports: names COM7 twice"},
        SBadFile{"badmatch", "[station]\nimage = a.bin\nmatch = 403:6001\n", ":3: match: takes VID:PID"},
        SBadFile{"portsandmatch", "[station]\nimage = a.bin\nports = COM7\nmatch = 0403:6001\n",
                 ":4: match: a station takes either ports or the ports that match"},
        SBadFile{"matchpresence", "[station]\nimage = a.bin\nmatch = 0403:6001\npresence = link\n",
                 ":4: presence: with match a board comes with its port"},
        SBadFile{"badreset", "[station]\nimage = a.bin\nreset = dtr=2\n", ":3: reset: "},
        SBadFile{"badtimeout", "[station]\nimage = a.bin\nlink-timeout = 1.5\n", ":3: link-timeout: must be"},
        SBadFile{"baderasetimeout", "[station]\nimage = a.bin\nerase-timeout = 86401\n",
                 ":3: erase-timeout: must be a whole number of seconds from 0 to 86400"},
        SBadFile{"badpresence", "[station]\nimage = a.bin\npresence = dtr\n", ":3: presence: takes link, port"},
        SBadFile{"badboards", "[station]\nimage = a.bin\nboards = many\n", ":3: boards: must be"},
        SBadFile{"badfailures", "[station]\nimage = a.bin\nstop-after-failures = -1\n", ":3: stop-after-failures: must be"},
        SBadFile{"badserials", "[station]\nimage = a.bin\nserials = scan\n", ":3: serials: takes none or ask"},
        SBadFile{"emptyimage", "[station]\nimage =\n", ":2: image: names no file"},
        SBadFile{"shortkey", "[station]\nimage = a.bin\nkey = 0011\n", ":3: key: must be 16 hexadecimal digits"},
        SBadFile{"badpreamble", "[station]\nimage = a.bin\npreamble = A55A3CCX\n",
                 ":3: preamble: must be 8 hexadecimal digits"},
        SBadFile{"emptyid", "[station]\nimage = a.bin\nstation-id =\n", ":3: station-id: needs a name"},
        SBadFile{"opensection", "[station\nimage = a.bin\n", ":1: a section is written [station]"},
        // A NUL would end the name that is opened before the text does.
        SBadFile{"nulinvalue", "[station]\nimage = fw.bin\0junk\n"s,
                 ":2: a control byte (0x00): a station file is text"},
        // A binary file is told by its first control byte, wherever it is, and none of it is shown.
        SBadFile{"binary", "[station]\nbogus\nimage = a.bin\n\x1b[31mbaud = 9600\n",
                 ":4: a control byte (0x1B): a station file is text"},
        SBadFile{"elf", "\x7F" "ELF\x02\x01\x01"s, ":1: a control byte (0x7F): a station file is text"},
        SBadFile{"utf16", "\xFF\xFE[\0s\0t\0"s, ": UTF-16 text: save the station file as UTF-8"},
        // What the file holds is shown as text where it is told.
        SBadFile{"bidiinkey", "[station]\nimage = a.bin\nba\xE2\x80\xAEud = 9600\n", ":3: unknown key 'ba\\u202eud'"},
        SBadFile{"c1insection", "[li\xC2\x9Bne]\n", ":1: unknown section [li\\u009bne]"},
        // CR alone ends a line as well.
        SBadFile{"crlines", "[station]\rimage = a.bin\rbauds = 9600\r", ":3: unknown key 'bauds'"}),
    [](const testing::TestParamInfo<SBadFile>& c) { return std::string(c.param.name); });

TEST(StationFile, EveryKeyIsKnownToTheParser)
{
    // Each documented key with a good value parses; none is left out of the parser.
    const std::map<std::string_view, std::string> good = {
        {"image", "a.bin"}, {"crc", "00000000"}, {"target", "A1"}, {"baud", "9600"}, {"ports", "COM1"},
        {"match", "0403:6001"}, {"reset", "none"}, {"link-timeout", "0"}, {"erase-timeout", "0"},
        {"presence", "port"},
        {"boards", "0"}, {"stop-after-failures", "0"}, {"serials", "none"}, {"report", "r.jsonl"},
        {"log-dir", "logs"}, {"station-id", "A"}, {"key", "0011223344556677"},
        {"preamble", "A55A3CC3"}};
    // Each key gets a file of its own, since ports and match exclude each other.
    for (std::string_view key : StationFileKeys()) {
        ASSERT_TRUE(good.count(key)) << key;
        std::string text = "[station]\n";
        // Image is required, but giving it twice is refused, so only the other keys' files add it.
        if (key != "image") text += "image = a.bin\n";
        text += std::string(key) + " = " + good.at(key) + "\n";
        std::string error;
        EXPECT_TRUE(ParseStationFile(text, "st.ini", &error)) << key << ": " << error;
    }
    // With the lookup above, equal sizes also show that the map holds no key the table has
    // dropped.
    EXPECT_EQ(StationFileKeys().size(), good.size());
}

TEST(StationFile, ReadFromDiskOrSaysWhyNot)
{
    test::CTempDir dir;
    const std::string text = "[station]\nimage = fw.bin\n";
    const std::string path = dir.Write("line.ini", std::vector<uint8_t>(text.begin(), text.end()));
    std::string error;
    const std::optional<SStationFile> file = ReadStationFile(path, &error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->setup.image, dir.PathOf("fw.bin"));

    EXPECT_FALSE(ReadStationFile(dir.PathOf("none.ini"), &error));
    EXPECT_NE(error.find("none.ini"), std::string::npos) << error;
    // On POSIX systems a folder can be opened for reading and fails only when read, so it has to
    // be told apart from an empty file.
    EXPECT_FALSE(ReadStationFile(FolderOf(path), &error));
    EXPECT_NE(error.find("directory"), std::string::npos) << error;
}

TEST(FilePaths, FolderAndJoin)
{
    EXPECT_EQ(FolderOf("lines/a/station.ini"), "lines/a");
    // A bare name gives "." and JoinPath drops that again, so the pair hands back fw.bin
    // unchanged; the write-back test relies on it.
    EXPECT_EQ(FolderOf("station.ini"), ".");
    EXPECT_EQ(FolderOf("/station.ini"), "/");
    EXPECT_EQ(FolderOf("a//b.ini"), "a");
    EXPECT_EQ(JoinPath("lines/a", "fw.bin"), In("lines/a", "fw.bin"));
    EXPECT_EQ(JoinPath(".", "fw.bin"), "fw.bin");
    EXPECT_EQ(JoinPath("/", "fw.bin"), "/fw.bin");
    EXPECT_EQ(JoinPath("lines/a", "/srv/fw.bin"), "/srv/fw.bin");
    if (kWindowsPaths) {
        EXPECT_EQ(FolderOf("C:\\line\\station.ini"), "C:\\line");
        // The root keeps its backslash, because C: alone means the drive's current folder.
        EXPECT_EQ(FolderOf("C:\\station.ini"), "C:\\");
        EXPECT_EQ(JoinPath("C:\\line", "D:\\fw.bin"), "D:\\fw.bin");
        EXPECT_EQ(JoinPath("C:\\line", "fw.bin"), "C:\\line\\fw.bin");
    }
}

// Letters, digits, dots, hyphens and underscores pass and other bytes become underscores, which
// leaves no separator to climb with.
TEST(FilePaths, FileNamePartNeverLeavesItsFolder)
{
    EXPECT_EQ(FileNamePart("SN-0042_a.b"), "SN-0042_a.b");
    EXPECT_EQ(FileNamePart("/dev/ttyUSB0"), "_dev_ttyUSB0");
    EXPECT_EQ(FileNamePart("..\\..\\boot.ini"), ".._.._boot.ini");
    // Even without a separator, .. would still name the parent folder, so an underscore goes in
    // front; ..\..\boot.ini needs none once its separators are gone.
    EXPECT_EQ(FileNamePart(".."), "_..");
    EXPECT_EQ(FileNamePart(""), "_");
    // Replaced byte by byte: the character takes three bytes in UTF-8 and the space one, which
    // gives four underscores before the 7.
    EXPECT_EQ(FileNamePart("板 7"), "____7");
}

}  // namespace
}  // namespace vantix::station
