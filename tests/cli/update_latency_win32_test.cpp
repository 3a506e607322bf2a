// vantix.exe update on the port of a USB serial adapter whose latency timer
// is set high: a warning on standard error with the port, the setting and
// how to change it, and the update as usual. The serial peer daemon's
// simulated device plays the device behind the port; a registry key of the
// test's own plays the adapter's driver.

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "serial/adapter_latency.h"
#include "support/ftdi_port_entry_win32.h"
#include "support/image_builder.h"
#include "support/run_process.h"
#include "support/sim_peer.h"
#include "support/temp_dir.h"

namespace vantix {
namespace {

TEST(VantixUpdateWin32, SlowAdapterIsWarnedAboutAndTheUpdateGoesOn)
{
    const std::unique_ptr<test::ISimPeer> peer = test::MakeDaemonSimPeer();
    std::string error;
    ASSERT_TRUE(peer->Start("", 0, &error)) << error;
    const std::string port = peer->PortName();
    test::CTempDir dir;
    const test::Bytes image = test::McuImage();
    const std::string path = dir.Write("app.bin", image);

    const test::CFtdiPortEntry entry("VID_0403+PID_6001+VANTIXCLI" + std::to_string(GetCurrentProcessId()), port, 16);
    const test::SProcessResult r = test::RunProcess(VANTIX_EXE, {"update", "--com", port, path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("warning: " + LatencyAdviceText(port, 16)), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("### Succeed ! ###"), std::string::npos) << r.out;
    EXPECT_EQ(peer->Report(1, 5000).session.image, image);
}

}  // namespace
}  // namespace vantix
