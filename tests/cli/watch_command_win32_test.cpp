// vantix.exe update --watch takes a COM port that appears while it runs. The
// serial peer daemon that runs this test maps its data port to a
// pseudo-terminal, names it in VANTIX_PEER_DATA_PORT and plays the simulated
// boot loader on it; the port appears when the test enters it into the
// standard list of serial ports, after the watch has begun.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "support/daemon_peer.h"
#include "support/image_builder.h"
#include "support/serial_comm_entry_win32.h"
#include "support/sim_peer.h"
#include "support/temp_dir.h"
#include "win32/utf16_win32.h"

namespace vantix::test {
namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits up to `ms` for `text` in the file; true when it came.
bool WaitForText(const std::string& path, const std::string& text, int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (ReadText(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

HANDLE InheritableFile(const std::string& path)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(Utf8ToWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// vantix.exe with `arguments`, not waited for; its standard output and error
// go to the files named. False when it cannot be started.
bool StartVantix(const std::wstring& arguments, const std::string& out, const std::string& err,
                 PROCESS_INFORMATION& process)
{
    HANDLE outFile = InheritableFile(out), errFile = InheritableFile(err);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = outFile;
    startup.hStdError = errFile;
    std::wstring command = L"\"" + Utf8ToWide(VANTIX_EXE) + L"\" " + arguments;
    const bool started = outFile != INVALID_HANDLE_VALUE && errFile != INVALID_HANDLE_VALUE &&
                         CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                        &process);
    if (outFile != INVALID_HANDLE_VALUE) CloseHandle(outFile);
    if (errFile != INVALID_HANDLE_VALUE) CloseHandle(errFile);
    return started;
}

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
    void EndVantix()
    {
        if (!m_running) return;
        TerminateProcess(m_process.hProcess, 9);
        WaitForSingleObject(m_process.hProcess, 10000);
        CloseHandle(m_process.hThread);
        CloseHandle(m_process.hProcess);
        m_running = false;
    }

    // A fresh board on the daemon's line.
    void StartBoard()
    {
        std::string error;
        ASSERT_TRUE(m_sim->Start("-", 0, &error)) << error;
    }

    // vantix.exe update --watch `options` --report REPORT IMAGE.
    void Start(const std::wstring& options)
    {
        ASSERT_TRUE(StartVantix(L"update --watch " + options + L"--report \"" + Utf8ToWide(m_report) + L"\" \"" +
                                    Utf8ToWide(m_imagePath) + L"\"",
                                m_out, m_err, m_process));
        m_running = true;
    }

    std::string Output() const { return ReadText(m_out) + ReadText(m_err); }

    std::string m_port;
    std::unique_ptr<ISimPeer> m_sim;
    CTempDir m_dir;
    const Bytes m_image = McuImage();
    std::string m_imagePath;
    const std::string m_report = m_dir.PathOf("report.jsonl");
    const std::string m_out = m_dir.PathOf("out.txt"), m_err = m_dir.PathOf("err.txt");
    PROCESS_INFORMATION m_process{};
    bool m_running = false;
};

TEST_F(WatchCommandWin32Test, PortThatAppearsIsUpdated)
{
    ASSERT_NO_FATAL_FAILURE(Start(L""));

    // The port appears only once the watch has looked at the ports there at
    // its start, which it says after that look.
    const bool watching = WaitForText(m_err, "note: watching for serial ports", 20000);
    {
        const CSerialCommEntry entry("\\Device\\VantixWatch0", m_port);
        if (watching) {
            const SSimReport got = m_sim->Report(1, 30000);
            EXPECT_EQ(got.stopsReceived, 1u) << Output();
            EXPECT_EQ(got.session.image, m_image);
            EXPECT_TRUE(WaitForText(m_report, "\"result\"", 10000)) << ReadText(m_err);
        }
    }
    // The port goes away and, once the watch has seen it go, comes back with
    // a fresh board: it is updated again.
    const bool gone = watching && WaitForText(m_err, "note: " + m_port + " went away", 20000);
    if (gone) {
        ASSERT_NO_FATAL_FAILURE(StartBoard());
        const CSerialCommEntry entry("\\Device\\VantixWatch0", m_port);
        EXPECT_EQ(m_sim->Report(1, 30000).session.image, m_image) << Output();
        const auto secondRecord = [&] {
            const std::string records = ReadText(m_report);
            return records.find("\"board\": 1", records.find('\n')) != std::string::npos;
        };
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until && !secondRecord())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EndVantix();

    ASSERT_TRUE(watching) << ReadText(m_err);
    ASSERT_TRUE(gone) << ReadText(m_err);
    const std::string records = ReadText(m_report);
    // One record for each time the port appeared.
    const std::string record = "\"port\": \"" + m_port + "\", \"board\": 1";
    const size_t first = records.find(record);
    EXPECT_NE(first, std::string::npos) << records;
    EXPECT_NE(records.find(record, first + 1), std::string::npos) << records;
    EXPECT_NE(records.find("\"result\": \"succeeded\""), std::string::npos) << records;
    EXPECT_NE(ReadText(m_out).find("[" + m_port + "] ### Succeed ! ###"), std::string::npos) << ReadText(m_out);
}

// A port named with --com is a board each time it appears: the daemon's data
// port, listed at the start, goes away from the list and comes back with a
// fresh board.
TEST_F(WatchCommandWin32Test, NamedPortIsABoardEachTimeItAppears)
{
    auto listed = std::make_unique<CSerialCommEntry>("\\Device\\VantixWatch1", m_port);
    ASSERT_NO_FATAL_FAILURE(Start(L"-c " + Utf8ToWide(m_port) + L" "));

    EXPECT_EQ(m_sim->Report(1, 30000).session.image, m_image) << Output();
    EXPECT_TRUE(WaitForText(m_report, "\"board\": 1", 10000)) << ReadText(m_err);
    listed.reset();  // the board is pulled, and with it its port
    ASSERT_TRUE(WaitForText(m_err, m_port + " went away; the next board comes with it", 20000)) << Output();
    ASSERT_NO_FATAL_FAILURE(StartBoard());
    listed = std::make_unique<CSerialCommEntry>("\\Device\\VantixWatch1", m_port);
    EXPECT_EQ(m_sim->Report(1, 30000).session.image, m_image) << Output();
    const bool second = WaitForText(m_report, "\"board\": 2", 10000);
    listed.reset();
    EndVantix();
    EXPECT_TRUE(second) << ReadText(m_report) << Output();
    EXPECT_NE(ReadText(m_out).find("[" + m_port + "] board 2: Succeed"), std::string::npos) << ReadText(m_out);
}

}  // namespace
}  // namespace vantix::test
