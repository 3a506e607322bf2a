// vantix.exe update --repeat under Wine: the serial peer daemon that runs
// this test plays a line of simulated boards on its data port
// (VANTIX_PEER_DATA_PORT), one after another. Each next board is put in
// place once the station has said that it saw the last one leave, as an
// operator would, so that no swap can be too quick for a loaded machine.

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "support/daemon_peer.h"
#include "support/image_builder.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace vantix::test {
namespace {

TEST(StationCommandWin32Test, RepeatUpdatesBoardAfterBoard)
{
    VANTIX_SKIP_WITHOUT_DAEMON();
    const std::string port = DaemonDataPort();
    // The second board refuses a data packet; each board waits to be let in.
    AskDaemon("SIM -/4:code=4/- 0 hold-boards");

    CTempDir dir;
    const std::string image = dir.Write("image.bin", McuImage());
    const std::string report = dir.PathOf("report.jsonl");
    const std::string outPath = dir.PathOf("out.txt"), errPath = dir.PathOf("err.txt");
    CChildProcess station;
    ASSERT_TRUE(station.Start(VANTIX_EXE, {"update", "--repeat", "3", "-c", port, "--report", report, image}, outPath,
                              errPath));
    for (int board = 1; board <= 2; ++board) {
        ASSERT_TRUE(WaitForFileText(errPath, "note: board " + std::to_string(board) + " has left " + port, 60000))
            << ReadFileText(outPath) << ReadFileText(errPath);
        AskDaemon("SIMNEXT");
    }
    for (const auto start = std::chrono::steady_clock::now();
         !station.Ended() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60);)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(station.Ended()) << ReadFileText(outPath) << ReadFileText(errPath);

    std::string out = ReadFileText(outPath);
    std::erase(out, '\r');
    EXPECT_EQ(station.ExitCode(), 1) << out << ReadFileText(errPath);
    EXPECT_NE(out.find("board 1: Succeed\n"), std::string::npos) << out;
    EXPECT_NE(out.find("board 2: Fail (data packet 2: code 04, a wrong value)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("board 3: Succeed\n"), std::string::npos) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex(port + " +3 +2 +1\n"))) << out;

    const std::string records = ReadFileText(report);
    for (const char* board : {"\"board\": 1", "\"board\": 2", "\"board\": 3"})
        EXPECT_NE(records.find(board), std::string::npos) << records;
    EXPECT_NE(records.find("\"result\": \"failed\", \"stage\": \"data\", \"packet\": 2, \"code\": \"04\""),
              std::string::npos)
        << records;
}

}  // namespace
}  // namespace vantix::test
