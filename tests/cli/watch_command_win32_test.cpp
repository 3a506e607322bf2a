// vantix.exe update --watch takes a COM port that appears while it runs. The
// serial peer daemon that runs this test maps its data port to a
// pseudo-terminal, names it in VANTIX_PEER_DATA_PORT and plays the simulated
// boot loader on it; the port appears when the test enters it into the
// standard list of serial ports, after the watch has begun.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/daemon_peer.h"
#include "support/image_builder.h"
#include "support/run_process.h"
#include "support/serial_comm_entry_win32.h"
#include "support/sim_peer.h"
#include "support/temp_dir.h"

namespace vantix::test {
namespace {

// The daemon's simulated device on its data port, a test image and the
// files vantix.exe writes; Start runs `vantix.exe update --watch ...` on
// them, and the end of the test ends it.
class WatchCommandWin32Test : public testing::Test {
protected:
    void SetUp() override
    {
        VANTIX_SKIP_WITHOUT_DAEMON();
        m_port = DaemonDataPort();
        m_sim = MakeDaemonSimPeer();
        StartBoard();
        m_imagePath = m_dir.Write("image.bin", m_image);
    }

    void TearDown() override { EndVantix(); }

    // Ends vantix.exe, which watches until it is stopped.
    void EndVantix() { m_vantix.Kill(); }

    // A fresh board on the daemon's line.
    void StartBoard()
    {
        std::string error;
        ASSERT_TRUE(m_sim->Start("-", 0, &error)) << error;
    }

    // vantix.exe update --watch `options` --report REPORT IMAGE.
    void Start(std::vector<std::string> options)
    {
        std::vector<std::string> args = {"update", "--watch"};
        options.insert(options.end(), {"--report", m_report, m_imagePath});
        args.insert(args.end(), options.begin(), options.end());
        ASSERT_TRUE(m_vantix.Start(VANTIX_EXE, args, m_out, m_err));
    }

    std::string Output() const { return ReadFileText(m_out) + ReadFileText(m_err); }

    std::string m_port;
    std::unique_ptr<ISimPeer> m_sim;
    CTempDir m_dir;
    const Bytes m_image = McuImage();
    std::string m_imagePath;
    const std::string m_report = m_dir.PathOf("report.jsonl");
    const std::string m_out = m_dir.PathOf("out.txt"), m_err = m_dir.PathOf("err.txt");
    CChildProcess m_vantix;
};

TEST_F(WatchCommandWin32Test, PortThatAppearsIsUpdated)
{
    ASSERT_NO_FATAL_FAILURE(Start({}));

    // The port appears only once the watch has looked at the ports there at
    // its start, which it says after that look.
    const bool watching = WaitForFileText(m_err, "note: watching for serial ports", 20000);
    {
        const CSerialCommEntry entry("\\Device\\VantixWatch0", m_port);
        if (watching) {
            const SSimReport got = m_sim->Report(1, 30000);
            EXPECT_EQ(got.stopsReceived, 1u) << Output();
            EXPECT_EQ(got.session.image, m_image);
            EXPECT_TRUE(WaitForFileText(m_report, "\"result\"", 10000)) << ReadFileText(m_err);
        }
    }
    // The port goes away and, once the watch has seen it go, comes back with
    // a fresh board: it is updated again.
    const bool gone = watching && WaitForFileText(m_err, "note: " + m_port + " went away", 20000);
    if (gone) {
        ASSERT_NO_FATAL_FAILURE(StartBoard());
        const CSerialCommEntry entry("\\Device\\VantixWatch0", m_port);
        EXPECT_EQ(m_sim->Report(1, 30000).session.image, m_image) << Output();
        const auto secondRecord = [&] {
            const std::string records = ReadFileText(m_report);
            return records.find("\"board\": 1", records.find('\n')) != std::string::npos;
        };
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until && !secondRecord())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EndVantix();

    ASSERT_TRUE(watching) << ReadFileText(m_err);
    ASSERT_TRUE(gone) << ReadFileText(m_err);
    const std::string records = ReadFileText(m_report);
    // One record for each time the port appeared.
    const std::string record = "\"port\": \"" + m_port + "\", \"board\": 1";
    const size_t first = records.find(record);
    EXPECT_NE(first, std::string::npos) << records;
    EXPECT_NE(records.find(record, first + 1), std::string::npos) << records;
    EXPECT_NE(records.find("\"result\": \"succeeded\""), std::string::npos) << records;
    EXPECT_NE(ReadFileText(m_out).find("[" + m_port + "] ### Succeed ! ###"), std::string::npos) << ReadFileText(m_out);
}

// A port named with --com is a board each time it appears: the daemon's data
// port, listed at the start, goes away from the list and comes back with a
// fresh board.
TEST_F(WatchCommandWin32Test, NamedPortIsABoardEachTimeItAppears)
{
    auto listed = std::make_unique<CSerialCommEntry>("\\Device\\VantixWatch1", m_port);
    ASSERT_NO_FATAL_FAILURE(Start({"-c", m_port}));

    EXPECT_EQ(m_sim->Report(1, 30000).session.image, m_image) << Output();
    EXPECT_TRUE(WaitForFileText(m_report, "\"board\": 1", 10000)) << ReadFileText(m_err);
    listed.reset();  // the board is pulled, and with it its port
    ASSERT_TRUE(WaitForFileText(m_err, m_port + " went away; the next board comes with it", 20000)) << Output();
    ASSERT_NO_FATAL_FAILURE(StartBoard());
    listed = std::make_unique<CSerialCommEntry>("\\Device\\VantixWatch1", m_port);
    EXPECT_EQ(m_sim->Report(1, 30000).session.image, m_image) << Output();
    const bool second = WaitForFileText(m_report, "\"board\": 2", 10000);
    listed.reset();
    EndVantix();
    EXPECT_TRUE(second) << ReadFileText(m_report) << Output();
    EXPECT_NE(ReadFileText(m_out).find("[" + m_port + "] board 2: Succeed"), std::string::npos) << ReadFileText(m_out);
}

}  // namespace
}  // namespace vantix::test
