// vantix update against simulated boot loaders: the built-in one (--sim) and
// devices of the test's own, one or several at once.

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "sim/sim_device.h"
#include "sim/sim_fault.h"
#include "support/image_builder.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace vantix {
namespace {

using test::Bytes;

std::unique_ptr<CSimDevice> StartDevice(const std::string& faults = "")
{
    SSimOptions options;
    if (!faults.empty()) {
        std::string error;
        auto parsed = ParseSimFaultList(faults, &error);
        EXPECT_TRUE(parsed.has_value()) << error;
        if (parsed) options.faults = *parsed;
    }
    auto device = std::make_unique<CSimDevice>(options);
    std::string error;
    EXPECT_TRUE(device->StartOnPty(&error)) << error;
    return device;
}

TEST(VantixUpdateSim, EveryKindIsWrittenIntoTheBuiltInDevice)
{
    test::CTempDir dir;
    const struct {
        const char* port;
        Bytes image;
        size_t plainSize;
    } cases[] = {
        {"A1", test::McuImage(), 0x6000},
        {"A1", test::Encrypted(test::McuImage()), 0x6000},
        {"C0", test::CpldImage(), 600},
        {"E1", test::EdidBlock(), 128},
        {"F1", test::HtmlBundle(), test::HtmlBundle().size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        const std::string path = dir.Write("image.bin", c.image);
        const test::SProcessResult r = test::RunProcess(VANTIX_EXE, {"update", "--sim", "--port", c.port, path});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_TRUE(std::regex_search(r.out, std::regex("^\n\\[[0-9]{2}\\] : [0-9-]{10} [0-9:]{8}\n"))) << r.out;
        EXPECT_NE(r.out.find(std::string("Send link ") + c.port + "...Ack link ok !\n"), std::string::npos) << r.out;
        EXPECT_TRUE(std::regex_search(r.out, std::regex("Ack stop ok !\nSpend time : [0-9]+ ms\n### Succeed ! ###\n\n$")))
            << r.out;
        EXPECT_NE(r.err.find("sim: the simulated device holds the image's " + std::to_string(c.plainSize) +
                             " plain bytes, identical"),
                  std::string::npos)
            << r.err;
        // Standard error is no terminal here: no progress line.
        EXPECT_EQ(r.err.find('\r'), std::string::npos);
    }
}

TEST(VantixUpdateSim, RefusedPortTextExitsWithThreeBeforeAnyByte)
{
    test::CTempDir dir;
    const std::string path = dir.Write("image.bin", test::McuImage());
    const test::SProcessResult r = test::RunProcess(VANTIX_EXE, {"update", "--sim", "--port", "A0", path});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find("error: Err port.\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Send link"), std::string::npos);
    EXPECT_NE(r.out.find("### Fail ! ###\n"), std::string::npos);
}

TEST(VantixUpdate, FailingDeviceExitsWithOneAndTheCodeReport)
{
    test::CTempDir dir;
    const std::string path = dir.Write("image.bin", test::McuImage());
    auto device = StartDevice("2:code=13");
    const test::SProcessResult r = test::RunProcess(VANTIX_EXE, {"update", "--com", device->DevicePath(), path});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("Send eras...\nAck eras err !\ncode : 0D  Type : eras ;\n### Fail ! ###\n"), std::string::npos)
        << r.out;
    // --no-debug: the failure without its decoding.
    auto quiet = StartDevice("2:code=13");
    const test::SProcessResult q =
        test::RunProcess(VANTIX_EXE, {"update", "--no-debug", "--com", quiet->DevicePath(), path});
    EXPECT_EQ(q.exitCode, 1);
    EXPECT_NE(q.out.find("Ack eras err !\n### Fail ! ###\n"), std::string::npos) << q.out;
}

TEST(VantixUpdate, SeveralDevicesArePrefixedAndSummed)
{
    test::CTempDir dir;
    const Bytes image = test::McuImage();
    const std::string path = dir.Write("image.bin", image);
    std::vector<std::unique_ptr<CSimDevice>> devices;
    for (int i = 0; i < 3; ++i) devices.push_back(StartDevice());
    devices.push_back(StartDevice("3:code=4"));  // the last one refuses its first data packet

    std::vector<std::string> args = {"update", "--baud", "460800"};
    for (const auto& d : devices) {
        args.push_back("--com");
        args.push_back(d->DevicePath());
    }
    args.push_back(path);
    const test::SProcessResult r = test::RunProcess(VANTIX_EXE, args);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;  // the worst of 0, 0, 0, 1

    // Every log line carries its device; the summary follows the logs.
    const size_t summary = r.out.find("\nDEVICE");
    ASSERT_NE(summary, std::string::npos) << r.out;
    const std::string logs = r.out.substr(0, summary);
    size_t start = 0;
    for (size_t end; (end = logs.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_EQ(logs.compare(start, 1, "["), 0) << "unprefixed line: " << logs.substr(start, end - start);
    for (size_t i = 0; i < devices.size(); ++i) {
        const std::string prefix = "[" + devices[i]->DevicePath() + "] ";
        const bool fails = i == 3;
        EXPECT_NE(logs.find(prefix + (fails ? "Ack data err !\n" : "### Succeed ! ###\n")), std::string::npos)
            << prefix << "\n" << logs;
        const std::regex row(devices[i]->DevicePath() + " +" + (fails ? "Fail" : "Succeed") + " +[0-9.]+ s +" +
                             (fails ? "0" : std::to_string(image.size())) + "\n");
        EXPECT_TRUE(std::regex_search(r.out.substr(summary), row)) << r.out.substr(summary);
        if (!fails) {
            EXPECT_EQ(devices[i]->Report().session.image, image);
        }
    }
}

TEST(VantixUpdate, InterruptStopsTheRunLikeTheStopButton)
{
    test::CTempDir dir;
    const std::string path = dir.Write("image.bin", test::McuImage());
    auto device = StartDevice("1+:silent");
    // The shell sends Ctrl-C's signal a second after the start.
    const std::string script = std::string("\"$0\" update --com \"$1\" \"$2\" & pid=$!; sleep 1; kill -INT $pid; "
                                           "start=$(date +%s%N); wait $pid; rc=$?; "
                                           "echo \"ms=$(( ($(date +%s%N) - start) / 1000000 ))\" >&2; exit $rc");
    const test::SProcessResult r =
        test::RunProcess("/bin/sh", {"-c", script, VANTIX_EXE, device->DevicePath(), path});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.out.find("Send link A1...Stop link !\n### Fail ! ###\n"), std::string::npos) << r.out;
    std::smatch ms;
    ASSERT_TRUE(std::regex_search(r.err, ms, std::regex("ms=([0-9]+)"))) << r.err;
    EXPECT_LT(std::stoi(ms[1]), 1000);  // one link read time-out and the port's close
}

}  // namespace
}  // namespace vantix
