// vantix.exe update --repeat under Wine: the serial peer daemon that runs
// this test plays a line of simulated boards on its data port
// (VANTIX_PEER_DATA_PORT), one after another.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "support/daemon_peer.h"
#include "support/image_builder.h"
#include "support/run_process.h"
#include "support/sim_peer.h"
#include "support/temp_dir.h"

namespace vantix::test {
namespace {

TEST(StationCommandWin32Test, RepeatUpdatesBoardAfterBoard)
{
    VANTIX_SKIP_WITHOUT_DAEMON();
    const std::string port = DaemonDataPort();
    auto sim = MakeDaemonSimPeer();
    std::string error;
    ASSERT_TRUE(sim->Start("-/4:code=4/-", 0, &error)) << error;  // the second board refuses a data packet

    CTempDir dir;
    const std::string image = dir.Write("image.bin", McuImage());
    const std::string report = dir.PathOf("report.jsonl");
    SProcessResult r = RunProcess(VANTIX_EXE, {"update", "--repeat", "3", "-c", port, "--report", report, image});
    std::erase(r.out, '\r');
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("board 1: Succeed\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("board 2: Fail (data packet 2: code 04, a wrong value)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("board 3: Succeed\n"), std::string::npos) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(port + " +3 +2 +1\n"))) << r.out;

    std::ifstream in(report);
    const std::string records(std::istreambuf_iterator<char>(in), {});
    for (const char* board : {"\"board\": 1", "\"board\": 2", "\"board\": 3"})
        EXPECT_NE(records.find(board), std::string::npos) << records;
    EXPECT_NE(records.find("\"result\": \"failed\", \"stage\": \"data\", \"packet\": 2, \"code\": \"04\""),
              std::string::npos)
        << records;
}

}  // namespace
}  // namespace vantix::test
