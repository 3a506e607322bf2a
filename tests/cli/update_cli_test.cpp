// vantix update run as a separate process: the checks that need no device.

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
        {"update", "--com", "COM3", "--key", "0011", image},
        {"update", "--com", "COM3", "--preamble", "zz000000", image},
        {"update", "--com", "COM3", "--com", "COM3", image},      // the same port twice
        {"update", "--com", "COM3", "--frobnicate", image},
    };
    for (const auto& args : cases) {
        const test::SProcessResult r = test::RunProcess(VANTIX_EXE, args);
        EXPECT_EQ(r.exitCode, 2) << args[args.size() - 2] << "\n" << r.err;
        EXPECT_NE(r.err.find("vantix update: "), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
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

TEST(VantixUpdate, HelpNamesEveryOption)
{
    const test::SProcessResult r = test::RunProcess(VANTIX_EXE, {"update", "--help"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* option : {"--com", "--sim", "--baud", "--port", "--admin", "--no-debug", "--key", "--preamble"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace vantix
