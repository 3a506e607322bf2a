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

TEST(WatchCommandWin32Test, PortThatAppearsIsUpdated)
{
    VANTIX_SKIP_WITHOUT_DAEMON();
    const std::string port = DaemonDataPort();
    auto sim = MakeDaemonSimPeer();
    std::string error;
    ASSERT_TRUE(sim->Start("-", 0, &error)) << error;

    CTempDir dir;
    const Bytes image = McuImage();
    const std::string imagePath = dir.Write("image.bin", image);
    const std::string report = dir.PathOf("report.jsonl");
    const std::string out = dir.PathOf("out.txt"), err = dir.PathOf("err.txt");
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(StartVantix(L"update --watch --report \"" + Utf8ToWide(report) + L"\" \"" + Utf8ToWide(imagePath) + L"\"",
                            out, err, process));

    // The port appears only once the watch has looked at the ports there at its start.
    const bool watching = WaitForText(err, "note: watching for serial ports", 20000);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    {
        const CSerialCommEntry entry("\\Device\\VantixWatch0", port);
        if (watching) {
            const SSimReport got = sim->Report(1, 30000);
            EXPECT_EQ(got.stopsReceived, 1u) << ReadText(out) << ReadText(err);
            EXPECT_EQ(got.session.image, image);
            EXPECT_TRUE(WaitForText(report, "\"result\"", 10000)) << ReadText(err);
        }
    }
    // The port goes away and comes back, with a fresh board: it is updated again.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    if (watching) {
        ASSERT_TRUE(sim->Start("-", 0, &error)) << error;
        const CSerialCommEntry entry("\\Device\\VantixWatch0", port);
        EXPECT_EQ(sim->Report(1, 30000).session.image, image) << ReadText(out) << ReadText(err);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until && ReadText(report).find("\"board\": 1", ReadText(report).find('\n')) == std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    TerminateProcess(process.hProcess, 9);
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    ASSERT_TRUE(watching) << ReadText(err);
    const std::string records = ReadText(report);
    // One record for each time the port appeared.
    const std::string record = "\"port\": \"" + port + "\", \"board\": 1";
    const size_t first = records.find(record);
    EXPECT_NE(first, std::string::npos) << records;
    EXPECT_NE(records.find(record, first + 1), std::string::npos) << records;
    EXPECT_NE(records.find("\"result\": \"succeeded\""), std::string::npos) << records;
    EXPECT_NE(ReadText(out).find("[" + port + "] ### Succeed ! ###"), std::string::npos) << ReadText(out);
}

// A port named with --com is a board each time it appears: the daemon's data
// port, listed at the start, goes away from the list and comes back with a
// fresh board.
TEST(WatchCommandWin32Test, NamedPortIsABoardEachTimeItAppears)
{
    VANTIX_SKIP_WITHOUT_DAEMON();
    const std::string port = DaemonDataPort();
    auto sim = MakeDaemonSimPeer();
    std::string error;
    ASSERT_TRUE(sim->Start("-", 0, &error)) << error;
    auto listed = std::make_unique<CSerialCommEntry>("\\Device\\VantixWatch1", port);

    CTempDir dir;
    const Bytes image = McuImage();
    const std::string imagePath = dir.Write("image.bin", image);
    const std::string report = dir.PathOf("report.jsonl");
    const std::string out = dir.PathOf("out.txt"), err = dir.PathOf("err.txt");
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(StartVantix(L"update --watch -c " + Utf8ToWide(port) + L" --report \"" + Utf8ToWide(report) + L"\" \"" +
                                Utf8ToWide(imagePath) + L"\"",
                            out, err, process));

    EXPECT_EQ(sim->Report(1, 30000).session.image, image) << ReadText(out) << ReadText(err);
    EXPECT_TRUE(WaitForText(report, "\"board\": 1", 10000)) << ReadText(err);
    listed.reset();  // the board is pulled, and with it its port
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ASSERT_TRUE(sim->Start("-", 0, &error)) << error;
    listed = std::make_unique<CSerialCommEntry>("\\Device\\VantixWatch1", port);
    EXPECT_EQ(sim->Report(1, 30000).session.image, image) << ReadText(out) << ReadText(err);
    const bool second = WaitForText(report, "\"board\": 2", 10000);
    listed.reset();
    TerminateProcess(process.hProcess, 9);
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_TRUE(second) << ReadText(report) << ReadText(out) << ReadText(err);
    EXPECT_NE(ReadText(out).find("[" + port + "] board 2: Succeed"), std::string::npos) << ReadText(out);
}

}  // namespace
}  // namespace vantix::test
