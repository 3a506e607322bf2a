// `vantix.exe ports` sees a COM port that exists only in the standard list of
// serial ports, as Wine's and virtual ports do. The serial peer daemon that
// runs this test maps the port to a pseudo-terminal and names it in
// VANTIX_PEER_DATA_PORT; the test enters it into the list.

#include <windows.h>

#include <gtest/gtest.h>

#include <regex>


#include "support/daemon_peer.h"
#include "support/run_process.h"
#include "support/serial_comm_entry_win32.h"
#include "win32/utf16_win32.h"

namespace vantix::test {
namespace {

TEST(PortsCommandWin32Test, PortOnlyInTheStandardListIsShown)
{
    VANTIX_SKIP_WITHOUT_DAEMON();
    const std::string port = DaemonDataPort();

    // The port is real: the daemon's pseudo-terminal answers to its name.
    HANDLE h = CreateFileW(Utf8ToWide("\\\\.\\" + port).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << port << " does not open: " << GetLastError();
    CloseHandle(h);

    const std::string before = RunProcess(VANTIX_EXE, {"ports", "--json"}).out;
    EXPECT_EQ(before.find("(" + port + ")"), std::string::npos) << "listed before it was registered:\n" << before;

    const CSerialCommEntry entry("\\Device\\VantixTest0", port);
    const SProcessResult json = RunProcess(VANTIX_EXE, {"ports", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find("{\"port\": \"" + port + "\", \"description\": \"\\\\Device\\\\VantixTest0 (" + port +
                            ")\", \"usb\": false, \"vid\": null, \"pid\": null, \"serial\": null}"),
              std::string::npos)
        << json.out;

    const SProcessResult text = RunProcess(VANTIX_EXE, {"ports"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_TRUE(text.out.starts_with("PORT ")) << text.out;
    // Text-mode output: lines end in \r\n.
    const size_t line = text.out.find("\r\n" + port + " ");
    ASSERT_NE(line, std::string::npos) << text.out;
    const std::string row = text.out.substr(line + 2, text.out.find("\r\n", line + 2) - line - 2);
    EXPECT_TRUE(std::regex_match(row, std::regex(port + " +\\\\Device\\\\VantixTest0 \\(" + port + "\\) +no +- +- +-")))
        << row;
}

}  // namespace
}  // namespace vantix::test
