// vantix update run as a separate process: the checks that need no device.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/image_builder.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace vantix {
namespace {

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
#if defined(_WIN32)
    const std::string port = "COM199";
#else
    const std::string port = "/dev/vantix-no-such-port";
#endif
    const test::SProcessResult r = test::RunProcess(VANTIX_EXE, {"update", "--com", port, image});
    EXPECT_EQ(r.exitCode, 4) << r.err;
    EXPECT_NE(r.err.find("error: cannot open the serial port " + port), std::string::npos) << r.err;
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
