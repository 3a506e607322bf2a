// vantix update run as a separate process: the checks that need no device.

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "protocol/reset_sequence.h"
#include "station/line_settings.h"
#include "station/station_file.h"
#include "support/image_builder.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace vantix {
namespace {

// A serial port that no machine running the tests has.
#if defined(_WIN32)
const std::string kMissingPort = "COM199";
#else
const std::string kMissingPort = "/dev/vantix-no-such-port";
#endif

TEST(VantixUpdate, UsageErrorsExitWithTwoAndSendNothing)
{
    test::CTempDir dir;
    const std::string image = dir.Write("app.bin", test::McuImage());
    const std::vector<std::vector<std::string>> cases = {
        {"update", "--com", "COM3"},                              // no FILE
        {"update", image},                                        // no device
        {"update", "--com", "COM3", "--sim", image},              // both
        {"update", "--com", "COM3", "--baud", "1234", image},     // not one of the nine
        {"update", "--com", "COM3", "--baud", "115200x", image},
        // Digits alone, as a station file takes them: strtol would read these as 5.
        {"update", "--com", "COM3", "--link-timeout", "+5", image},
        {"update", "--com", "COM3", "--link-timeout", " 5", image},
        {"update", "--com", "COM3", "--erase-timeout", "5 ", image},
        {"update", "--com", "COM3", "--baud", "+9600", image},
        {"update", "--com", "COM3", "--repeat", "--stop-after-failures", "+3", image},
        {"update", "--com", "COM3", "--key", "0011", image},
        {"update", "--com", "COM3", "--preamble", "zz000000", image},
        {"update", "--com", "COM3", "--com", "COM3", image},      // the same port twice
        {"update", "--com", "COM3", "--frobnicate", image},
        {"update", "--com", "COM3", "--repeat", "0", image},        // a count from 1
        {"update", "--com", "COM3", "--repeat=x", image},
        {"update", "--sim", "--repeat", "2", image},                 // the built-in device is one board
        {"update", "--com", "COM3", "--match", "0403:6001", image},  // --match without --watch
        {"update", "--watch", "--match", "0403", image},
        {"update", "--watch", "--repeat", image},
        {"update", "--com", "COM3", "--report", "", image},
        {"update", "--com", "COM3", "--reset", "dtr-rest", image},
        {"update", "--com", "COM3", "--reset", "dtr=1,,dtr=0", image},
    };
    for (const auto& args : cases) {
        const test::SProcessResult r = test::RunProcess(VANTIX_EXE, args);
        EXPECT_EQ(r.exitCode, 2) << args[args.size() - 2] << "\n" << r.err;
        EXPECT_EQ(r.err.rfind("vantix update: ", 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// The text as written, with the Windows build's CR LF as LF.
std::string WithLf(std::string text)
{
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return text;
}

// A usage error is one line that says what is wrong and where the help is,
// not the whole help after it; a misspelt name has its own line (below).
TEST(VantixCommands, UsageErrorsAreOneLineThatSaysWhereTheHelpIs)
{
    test::CTempDir dir;
    const std::string image = dir.Write("app.bin", test::McuImage());
    const std::string stationText = "[station]\nimage = app.bin\n";
    const std::string station = dir.Write("line.ini", std::vector<uint8_t>(stationText.begin(), stationText.end()));
    const struct {
        std::vector<std::string> args;
        std::string error;  // standard error, whole
    } cases[] = {
        {{"update", "--com", "COM3"}, "vantix update: no image FILE given; see 'vantix update --help'"},
        {{"update", "--com", "COM3", "--sim", image}, "vantix update: --sim and --com exclude each other; see 'vantix update --help'"},
        {{"update", "--com", "COM3", "--baud", "1234", image},
         "vantix update: --baud must be one of 2400 4800 9600 19200 38400 57600 115200 230400 460800; see 'vantix update --help'"},
        {{"update", "--com", "COM3", "--repeat=x", image},
         "vantix update: --repeat takes a number of boards from 1 to 1000000, or none to go on until stopped; see 'vantix update --help'"},
        {{"update", "--com", "COM3", "--sim=yes", image}, "vantix update: option '--sim' takes no value; see 'vantix update --help'"},
        // The command's own rules, besides those of each setting.
        {{"update", "--com", "COM3", image, image}, "vantix update: only one image FILE may be given; see 'vantix update --help'"},
        {{"update", "--com", "COM3", "--com", "COM3", image}, "vantix update: --com COM3 is given twice; see 'vantix update --help'"},
        {{"update", "--watch", "--sim", image}, "vantix update: --watch and --sim exclude each other; see 'vantix update --help'"},
        {{"update", "--watch", "--repeat", image}, "vantix update: --watch and --repeat exclude each other; see 'vantix update --help'"},
        {{"update", "--station", station, "--sim"}, "vantix update: --station runs a line of boards: the built-in simulated "
                                                    "device is a single board; see 'vantix update --help'"},
        {{"update", "--com", "COM3", "--match", "0403:6001", image}, "vantix update: --match needs --watch; see 'vantix update --help'"},
        {{"update", "--watch", "--presence", "link", image},
         "vantix update: --watch follows the port: a board comes with its port and leaves with it; see 'vantix update --help'"},
        {{"update", "--com", "COM3", "--presence", "dsr", image}, "vantix update: --presence needs --repeat; see 'vantix update --help'"},
        {{"update", "--com", "COM3", "--serials", "ask", image}, "vantix update: --serials needs --repeat; see 'vantix update --help'"},
        {{"update", "--com", "COM3", "--stop-after-failures", "3", image},
         "vantix update: --stop-after-failures needs --repeat; see 'vantix update --help'"},
        {{"update", "--station", station, image},
         "vantix update: the station file names the image: give no image FILE with --station; see 'vantix update --help'"},
        {{"update", "--station", station}, "vantix update: the station file names no ports, and no --com DEVICE is given (nor "
                                           "VANTIX_COM); see 'vantix update --help'"},
        {{"check", image, image}, "vantix check: only one image FILE may be given; see 'vantix check --help'"},
        {{"check", "--key", "0123", image}, "vantix check: --key must be 16 hexadecimal digits; see 'vantix check --help'"},
        {{"check", "--port"}, "vantix check: option '--port' needs a value; see 'vantix check --help'"},
        {{"ports", "extra"}, "vantix ports: takes no arguments; see 'vantix ports --help'"},
        {{"ports", "--json=yes"}, "vantix ports: option '--json' takes no value; see 'vantix ports --help'"},
        {{"sim", "--latency", "0"}, "vantix sim: --latency must be 1 to 255 ms, as an adapter's latency timer; see 'vantix sim --help'"},
        {{"sim", "extra"}, "vantix sim: unexpected argument 'extra'; see 'vantix sim --help'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const test::SProcessResult r = test::RunProcess(VANTIX_EXE, c.args, {{"VANTIX_COM", ""}});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(WithLf(r.err), c.error + "\n");
        EXPECT_EQ(r.out, "");
    }
}

// A setting's values that its reader refuses. Every row of the settings
// table has its entry: a new setting gets its refusals tested here.
const std::map<std::string, std::vector<std::string>>& BadValues()
{
    static const std::vector<std::string> kSeconds = {"+5", "-5", "5x", "", "1.5", "86401", "99999999999999999999"};
    static const std::vector<std::string> kBoards = {"+5", "-1", "5x", "", "1000001", "99999999999999999999"};
    static const std::map<std::string, std::vector<std::string>> bad = {
        {"image", {""}},
        {"crc", {"", "1234", "1A2B3C4DX", "+1A2B3C4"}},
        // The run checks the target bytes, and a refusal is a record of its
        // own with exit status 3 (RefusedPortTextIsExplainedByCheckAndUpdate);
        // a station file checks them as it is read (station_file_test.cpp).
        {"target", {}},
        {"baud", {"", "+9600", "9600x", "12345", "4294976896"}},
        {"ports", {""}},
        {"match", {"", "403:6001", "0403:6001:"}},
        {"reset", {"", "dtr=2", "dtr-rest"}},
        {"link-timeout", kSeconds},
        {"erase-timeout", kSeconds},
        {"presence", {"", "dtr", "LINK"}},
        {"boards", kBoards},
        {"stop-after-failures", kBoards},
        {"serials", {"", "scan"}},
        {"report", {""}},
        {"log-dir", {""}},
        {"station-id", {""}},
        {"key", {"", "0011", "00112233445566778"}},
        {"preamble", {"", "A55A3CCX"}},
    };
    return bad;
}

// What a station file says of `key = value`, after "st.ini:3: KEY: "; ""
// when it takes the value.
std::string FileRefusal(const station::SLineSetting& setting, const std::string& value)
{
    const std::string key = setting.key;
    const std::string text = "[station]\n" + std::string(key == "image" ? "" : "image = a.bin\n") + key + " = " + value + "\n";
    std::string error;
    if (station::ParseStationFile(text, "st.ini", &error)) return "";
    const std::string line = key == "image" ? "2" : "3";
    const std::string prefix = "st.ini:" + line + ": " + key + ": ";
    EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
    return error.substr(prefix.size());
}

// Each setting refuses a bad value in the same words given as an option as
// given as a station file's key, and the command touches no port for it.
TEST(VantixUpdate, EverySettingRefusesAValueAsItsStationFileKeyDoes)
{
    test::CTempDir dir;
    const std::string image = dir.Write("app.bin", test::McuImage());
    for (const station::SLineSetting& setting : station::LineSettings()) {
        SCOPED_TRACE(setting.key);
        ASSERT_TRUE(BadValues().count(setting.key)) << "no bad values for this setting";
        for (const std::string& value : BadValues().at(setting.key)) {
            SCOPED_TRACE("'" + value + "'");
            const std::string why = FileRefusal(setting, value);
            EXPECT_NE(why, "") << "the station file takes it";
            if (!setting.option) continue;
            std::vector<std::string> args = {"update", "--com", kMissingPort, std::string("--") + setting.option + "=" + value, image};
            if (setting.option == std::string("match")) args.insert(args.begin() + 1, "--watch");  // which --match needs
            const test::SProcessResult r = test::RunProcess(VANTIX_EXE, args);
            EXPECT_EQ(r.exitCode, 2) << r.err;
            EXPECT_EQ(WithLf(r.err), std::string("vantix update: --") + setting.option +
                                         (setting.ownSentence ? ": " : " ") + why + "; see 'vantix update --help'\n");
            EXPECT_EQ(r.out, "");
        }
    }
}

// Blanks around a number, which a station file takes off the line, are no
// part of a number given as an option: strtol would read " 5" as 5.
TEST(VantixUpdate, ANumberOptionIsDigitsAloneAsAStationFileTakesIt)
{
    test::CTempDir dir;
    const std::string image = dir.Write("app.bin", test::McuImage());
    const test::SProcessResult plus = test::RunProcess(VANTIX_EXE, {"update", "--com", kMissingPort, "--link-timeout", "+5", image});
    EXPECT_EQ(plus.exitCode, 2);
    EXPECT_EQ(WithLf(plus.err), "vantix update: --link-timeout must be a whole number of seconds from 0 to 86400; see "
                                "'vantix update --help'\n");
    std::string error;
    EXPECT_FALSE(station::ParseStationFile("[station]\nimage = a.bin\nlink-timeout = +5\n", "st.ini", &error));
    EXPECT_EQ(error, "st.ini:3: link-timeout: must be a whole number of seconds from 0 to 86400");
    for (const char* option : {"--baud", "--link-timeout", "--erase-timeout", "--stop-after-failures"}) {
        for (const char* value : {" 5", "5 ", "\t9600"}) {
            SCOPED_TRACE(std::string(option) + " '" + value + "'");
            const test::SProcessResult r = test::RunProcess(VANTIX_EXE, {"update", "--com", kMissingPort, "--repeat",
                                                                         option, value, image});
            EXPECT_EQ(r.exitCode, 2) << r.err;
            EXPECT_EQ(WithLf(r.err).rfind("vantix update: " + std::string(option) + " must be ", 0), 0u) << r.err;
        }
    }
}

// The environment's variables are read as the settings' keys and options
// are, and told by their names; a variable under an option is not read.
TEST(VantixUpdate, AVariableIsRefusedAsItsSettingIsUnlessAnOptionGoesOverIt)
{
    test::CTempDir dir;
    const std::string image = dir.Write("app.bin", test::McuImage());
    for (const station::SLineSetting& setting : station::LineSettings()) {
        if (!setting.environment) continue;
        SCOPED_TRACE(setting.environment);
        const std::string value = BadValues().at(setting.key).back();
        const std::string why = FileRefusal(setting, value);
        const test::SProcessResult r =
            test::RunProcess(VANTIX_EXE, {"update", "--com", kMissingPort, image}, {{setting.environment, value}});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(WithLf(r.err), std::string("vantix update: ") + setting.environment + " " + why + "\n");
        // The option's value is taken, the variable never read: the port is tried.
        const char* good = setting.key == std::string("baud") ? "9600" : setting.key == std::string("key") ? "0011223344556677" : "A55A3CC3";
        const test::SProcessResult over = test::RunProcess(
            VANTIX_EXE, {"update", "--com", kMissingPort, std::string("--") + setting.option + "=" + good, image},
            {{setting.environment, value}});
        EXPECT_EQ(over.exitCode, 4) << over.err;
    }
}

// A misspelt command or option: one line with the nearest valid name, not the whole help.
TEST(VantixCommands, MisspeltNamesGetOneLineAndTheNearestName)
{
    test::CTempDir dir;
    const std::string image = dir.Write("app.bin", test::McuImage());
    const struct {
        std::vector<std::string> args;
        std::string error;  // the line on standard error
    } cases[] = {
        {{"updaet", image}, "vantix: unknown command 'updaet' (did you mean 'update'?); 'vantix --help' lists them all"},
        {{"chek"}, "vantix: unknown command 'chek' (did you mean 'check'?); 'vantix --help' lists them all"},
        {{"flash", image}, "vantix: unknown command 'flash'; 'vantix --help' lists them all"},
        {{"update", "--bud", "9600", image},
         "vantix update: unknown option '--bud' (did you mean '--baud'?); 'vantix update --help' lists them all"},
        {{"update", "--link-time", "5", image},
         "vantix update: unknown option '--link-time' (did you mean '--link-timeout'?); 'vantix update --help' lists them all"},
        {{"update", "-x", image}, "vantix update: unknown option '-x'; 'vantix update --help' lists them all"},
        {{"check", "--targte", "A1", image},
         "vantix check: unknown option '--targte' (did you mean '--target'?); 'vantix check --help' lists them all"},
        {{"ports", "--jsn"}, "vantix ports: unknown option '--jsn' (did you mean '--json'?); 'vantix ports --help' lists them all"},
    };
    for (const auto& c : cases) {
        const test::SProcessResult r = test::RunProcess(VANTIX_EXE, c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args[0];
        std::string err = r.err;
        if (err.ends_with("\r\n")) err.erase(err.size() - 2, 1);  // the Windows build's text mode
        EXPECT_EQ(err, c.error + "\n");
        EXPECT_EQ(r.out, "");
    }
}

TEST(VantixCommands, VersionNamesProgramBuildAndPlatform)
{
    const test::SProcessResult r = test::RunProcess(VANTIX_EXE, {"--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(^vantix \d+\.\d+\.\d+ \(\w+ build, \w+ [\d.]+, \w+ \w+\)\r?\n$)")))
        << r.out;
}

// No pseudo-terminals on Windows: --sim is a usage error there, not a port that failed.
TEST(VantixUpdate, SimIsAUsageErrorWhereNoSimulatedDeviceCanBeMade)
{
#if defined(_WIN32)
    test::CTempDir dir;
    const std::string image = dir.Write("app.bin", test::McuImage());
    const test::SProcessResult r = test::RunProcess(VANTIX_EXE, {"update", "--sim", image});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("--sim is not available on this system"), std::string::npos) << r.err;
#else
    GTEST_SKIP() << "this system can make a simulated device";
#endif
}

TEST(VantixUpdate, PortThatCannotBeOpenedExitsWithFour)
{
    test::CTempDir dir;
    const std::string image = dir.Write("app.bin", test::McuImage());
    const std::string port = kMissingPort;
    const test::SProcessResult r = test::RunProcess(VANTIX_EXE, {"update", "--com", port, image});
    EXPECT_EQ(r.exitCode, 4) << r.err;
    // The reason ends the line: nothing of that name exists.
    const std::string said = "error: cannot open the serial port " + port + ": not found";
    const size_t at = r.err.find(said);
    ASSERT_NE(at, std::string::npos) << r.err;
    const std::string rest = r.err.substr(at + said.size());
    EXPECT_TRUE(rest.starts_with("\n") || rest.starts_with("\r\n")) << r.err;
}

// A name that opens something other than a serial device is told as such,
// not as line settings the device refused.
TEST(VantixUpdate, APortThatIsNoSerialDeviceIsSaidToBeNone)
{
    test::CTempDir dir;
    const std::string image = dir.Write("app.bin", test::McuImage());
#ifdef _WIN32
    const std::string port = "NUL";
#else
    const std::string port = "/dev/null";
#endif
    const test::SProcessResult r = test::RunProcess(VANTIX_EXE, {"update", "--com", port, image});
    EXPECT_EQ(r.exitCode, 4) << r.err;
    EXPECT_NE(r.err.find("error: cannot open the serial port " + port + ": not a serial device"), std::string::npos)
        << r.err;
}

// A refused PORT text always gets its reason on standard error, in the same
// words from both commands; an update refuses it before opening any port
// (the port here does not exist: opening it would exit with 4).
TEST(VantixUpdate, RefusedPortTextIsExplainedByCheckAndUpdate)
{
    test::CTempDir dir;
    const std::string image = dir.Write("app.bin", test::McuImage());
    const std::string port = kMissingPort;
    const struct {
        const char* text;
        const char* box;  // the parser's own message box, where it shows one
    } cases[] = {
        {"", nullptr},
        {"   ", nullptr},
        {"00 11 22 33 44 55 66 77 88 99 AA", nullptr},
        {"A1,C0", "error: Allow char '0~9' 'a~f' 'A~F' ' '!"},
        {"A0", "error: Err port."},
    };
    for (const auto& c : cases) {
        for (const std::string command : {"check", "update"}) {
            SCOPED_TRACE(command + " --port '" + c.text + "'");
            std::vector<std::string> args = {command, "--port", c.text, image};
            if (command == "update") args.insert(args.begin() + 1, {"--com", port});
            const test::SProcessResult r = test::RunProcess(VANTIX_EXE, args);
            EXPECT_EQ(r.exitCode, 3) << r.err;
            EXPECT_NE(r.err.find("vantix " + command + ": PORT text '" + c.text +
                                 "' refused (1 to 10 hexadecimal bytes; A0 only with --admin)"),
                      std::string::npos)
                << r.err;
            if (c.box) {
                EXPECT_EQ(r.err.rfind(c.box, 0), 0u) << r.err;
            }
            EXPECT_EQ(r.out, "");
        }
    }
}

// A device given where the target bytes go is told where it goes; bytes
// are not mistaken for a device.
TEST(VantixUpdate, ADeviceGivenAsTargetBytesIsToldToGoToCom)
{
    test::CTempDir dir;
    const std::string image = dir.Write("app.bin", test::McuImage());
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string said;  // a line of standard error
    } cases[] = {
        {{"--port", "/dev/ttyUSB0"}, 2,
         "vantix update: --port takes target-port bytes (as A1), and the device goes to --com: --com /dev/ttyUSB0; "
         "see 'vantix update --help'"},
        {{"-t", "COM3"}, 2,
         "vantix update: -t takes target-port bytes (as A1), and the device goes to --com: --com COM3; see 'vantix "
         "update --help'"},
        {{"--target=\\\\.\\COM12"}, 2,
         "vantix update: --target takes target-port bytes (as A1), and the device goes to --com: --com \\\\.\\COM12; "
         "see 'vantix update --help'"},
        {{"--port", "ttyS0"}, 2,
         "vantix update: --port takes target-port bytes (as A1), and the device goes to --com: --com ttyS0; see "
         "'vantix update --help'"},
        // With a device given as well, the refusal of the bytes says it too.
        {{"-c", kMissingPort, "--port", "/dev/ttyUSB0"}, 3,
         "note: --port takes target-port bytes (as A1), and the device goes to --com"},
        // Target bytes that are no device are refused as bytes only.
        {{"--port", "C0M3"}, 2, "vantix update: no --com DEVICE given (nor VANTIX_COM); see 'vantix update --help'"},
        {{"-c", kMissingPort, "--port", "COMX"}, 3,
         "vantix update: PORT text 'COMX' refused (1 to 10 hexadecimal bytes; A0 only with --admin)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> args = {"update"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(image);
        const test::SProcessResult r = test::RunProcess(VANTIX_EXE, args, {{"VANTIX_COM", ""}});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        const std::string err = WithLf(r.err);
        EXPECT_NE(("\n" + err).find("\n" + c.said + "\n"), std::string::npos) << err;
        if (c.said.find("--com") == std::string::npos) {
            EXPECT_EQ(err.find("goes to --com"), std::string::npos) << err;
        }
    }
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// An image that every run would refuse alike is refused once, before any
// port is opened (none of these exists: opening one would exit with 4).
TEST(VantixUpdate, RefusedImageIsToldOnceBeforeAnyPortIsOpened)
{
    test::CTempDir dir;
    const std::string odd = dir.Write("odd.bin", test::PseudoRandomBytes(1001, 1));
    const std::string missing = dir.PathOf("missing.bin");
    const struct {
        std::string image;
        std::string refusal;  // the load's own words
        std::string note;     // then why, or what would pass
        bool logged;          // the load's log comes first
    } cases[] = {
        {odd, "error: STM *.bin len err,the length is a multiple of 4!", "note: the target byte A1 names an MCU application",
         true},
        {missing, "error: Open file err !", "note: cannot open '" + missing + "'", false},
    };
    for (const auto& c : cases) {
        for (const bool quiet : {false, true}) {
            SCOPED_TRACE(c.image + (quiet ? " -q" : ""));
            std::vector<std::string> args = {"update", "-c", kMissingPort, "-c", kMissingPort + "9", c.image};
            if (quiet) args.insert(args.begin() + 1, "-q");
            const test::SProcessResult r = test::RunProcess(VANTIX_EXE, args);
            EXPECT_EQ(r.exitCode, 3) << r.err;
            EXPECT_EQ(r.err.find("cannot open the serial port"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("[" + kMissingPort), std::string::npos) << "told for a port:\n" << r.err;
            EXPECT_EQ(r.err.rfind(c.refusal, 0), 0u) << r.err;
            EXPECT_EQ(CountOf(r.err, "error: "), 1u) << r.err;
            EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
            EXPECT_EQ(r.out.find("File name : ") != std::string::npos, c.logged && !quiet) << r.out;
        }
    }
}

// What the key option cannot promise is said where it is offered. (That
// the help offers every option is held to the option table: option_tables_test.cpp.)
TEST(VantixUpdate, HelpSaysWhatTheKeyCannotPromise)
{
    const test::SProcessResult r = test::RunProcess(VANTIX_EXE, {"update", "--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("key cannot be seen from here"), std::string::npos) << r.out;
}

// A reset sequence refused before any port is opened, with the reason.
TEST(VantixUpdate, BadResetSequenceIsAUsageErrorThatSaysWhy)
{
    test::CTempDir dir;
    const std::string image = dir.Write("app.bin", test::McuImage());
    const struct {
        const char* reset;
        const char* says;
    } cases[] = {
        {"dtr-rest", "vantix update: --reset: unknown reset sequence 'dtr-rest'; the named ones are none, dtr-reset, "
                     "rts-reset, dtr-pulse, rts-pulse, or write steps such as dtr=1,wait=100,dtr=0"},
        {"dtr=1,wait=20000", "vantix update: --reset: reset step 2 'wait=20000': wait takes 0 to 10000 milliseconds, "
                             "as wait=100"},
        {"", "vantix update: --reset: empty reset sequence; 'none' leaves the lines alone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reset);
        const test::SProcessResult r = test::RunProcess(VANTIX_EXE, {"update", "--com", kMissingPort, "--reset", c.reset, image});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// Each named sequence is documented with its steps, as --reset takes them.
TEST(VantixUpdate, HelpDocumentsTheResetSequences)
{
    const test::SProcessResult r = test::RunProcess(VANTIX_EXE, {"update", "--help"});
    EXPECT_EQ(r.exitCode, 0);
    for (const SNamedResetSequence& named : NamedResetSequences()) {
        EXPECT_NE(r.out.find(std::string("  ") + named.name + " "), std::string::npos) << named.name;
        EXPECT_NE(r.out.find(named.wiring), std::string::npos) << named.name;
        if (*named.steps) {
            EXPECT_NE(r.out.find(named.steps), std::string::npos) << named.name;
        }
    }
    EXPECT_NE(r.out.find("wait=MS"), std::string::npos);
}

}  // namespace
}  // namespace vantix
