// vantix.exe update --reset under Wine: what reaches the COM port. Wine's
// COM port is a pseudo-terminal, which has no modem lines, so no line state
// can be seen at the far end. What can be seen is the request Wine's serial
// driver gets (its trace, WINEDEBUG=+comm, names each one) and where it falls
// among the run's other requests: the time-outs the open sets, the link sets
// at its start and puts back at its end. Wine refuses the line requests
// (ERROR_NOT_SUPPORTED); the run warns once, leaves the rest of the
// sequence out, and the update goes on against the daemon's simulated device.
//
// Wine writes a program's trace to its Unix standard error, which a child
// inherits from its parent whatever standard handles it is given; the test
// runs with that appended to the file VANTIX_TEST_UNIX_STDERR names
// (tests/support/with-unix-stderr) and reads each child's part from there.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "support/image_builder.h"
#include "support/pty_peer.h"
#include "support/run_process.h"
#include "support/sim_peer.h"
#include "support/system_text.h"
#include "support/temp_dir.h"

namespace vantix {
namespace {

// The serial requests in the order Wine's driver got them.
std::vector<std::string> SerialRequests(const std::string& trace)
{
    std::vector<std::string> requests;
    const std::regex request("IOCTL_SERIAL_[A-Z_]+");
    for (auto it = std::sregex_iterator(trace.begin(), trace.end(), request); it != std::sregex_iterator(); ++it)
        requests.push_back(it->str());
    return requests;
}

// What has been appended to the file since `offset`, which moves on.
std::string ReadFrom(const std::string& path, size_t& offset)
{
    const std::vector<uint8_t> bytes = test::ReadFileBytes(path);
    const size_t from = std::min(offset, bytes.size());
    offset = bytes.size();
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end());
}

bool IsLineRequest(const std::string& request)
{
    return request == "IOCTL_SERIAL_SET_DTR" || request == "IOCTL_SERIAL_CLR_DTR" ||
           request == "IOCTL_SERIAL_SET_RTS" || request == "IOCTL_SERIAL_CLR_RTS";
}

TEST(VantixUpdateWin32, ResetReachesThePortBeforeOrAfterTheLink)
{
    if (!test::RunningUnderWine()) GTEST_SKIP() << "Wine's trace of its serial driver exists only under Wine";
    const char* unixStderr = std::getenv("VANTIX_TEST_UNIX_STDERR");
    ASSERT_TRUE(unixStderr && *unixStderr) << "run by ctest, through tests/support/with-unix-stderr";
    const std::string tracePath = std::string("Z:") + unixStderr;
    size_t traced = test::ReadFileBytes(tracePath).size();
    const std::string refused = " (" + test::SystemErrorText(test::NoModemLinesError()) + "): ";
    const struct {
        const char* reset;
        const char* request;  // the one line request that reaches the port; "" for none
        bool afterLink;  // after every time-out request of the link, else after the open's alone
        std::string warning;
    } cases[] = {
        {"none", "", false, ""},
        {"dtr-reset", "IOCTL_SERIAL_SET_DTR", false, "warning: the serial port cannot drive DTR" + refused},
        {"rts-reset", "IOCTL_SERIAL_SET_RTS", false, "warning: the serial port cannot drive RTS" + refused},
        {"rts=0,wait=10,dtr=1", "IOCTL_SERIAL_CLR_RTS", false, "warning: the serial port cannot drive RTS" + refused},
        {"link,dtr=0,rts=0", "IOCTL_SERIAL_CLR_DTR", true,
         "warning: the serial port cannot drive DTR" + refused + "the reset steps after the link are left out"},
    };
    test::CTempDir dir;
    const test::Bytes image = test::McuImage();
    const std::string path = dir.Write("app.bin", image);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reset);
        const std::unique_ptr<test::ISimPeer> peer = test::MakeDaemonSimPeer();
        std::string error;
        ASSERT_TRUE(peer->Start("", 0, &error)) << error;
        const test::SProcessResult r = test::RunProcess(
            VANTIX_EXE, {"update", "--com", peer->PortName(), "--reset", c.reset, path}, {{"WINEDEBUG", "+comm"}});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(peer->Report(1, 5000).session.image, image);

        const std::string trace = ReadFrom(tracePath, traced);
        const std::vector<std::string> requests = SerialRequests(trace);
        ASSERT_FALSE(requests.empty()) << "no trace of Wine's serial driver:\n" << trace;
        std::vector<std::string> lines;
        std::copy_if(requests.begin(), requests.end(), std::back_inserter(lines), IsLineRequest);
        if (!*c.request) {
            EXPECT_TRUE(lines.empty());
            EXPECT_EQ(r.err.find("warning:"), std::string::npos) << r.err;
            continue;
        }
        // One request: after the first refusal the run drives no line.
        EXPECT_EQ(lines, std::vector<std::string>{c.request});
        const auto at = std::find(requests.begin(), requests.end(), c.request);
        ASSERT_NE(at, requests.end());
        // The open sets the time-outs and purges both queues; the line is
        // let go quiet, read with time-outs of its own and purged of
        // nothing; the link, each packet of which goes out behind a purge,
        // sets its own time-outs, listens after its answer, and sets those
        // of the later steps on its way out.
        const auto before = std::count(requests.begin(), at, "IOCTL_SERIAL_SET_TIMEOUTS");
        const auto after = std::count(at, requests.end(), "IOCTL_SERIAL_SET_TIMEOUTS");
        const auto purgesBefore = std::count(requests.begin(), at, "IOCTL_SERIAL_PURGE");
        if (c.afterLink) {
            EXPECT_GE(before, 3);
            EXPECT_GT(purgesBefore, 2);
            EXPECT_EQ(after, 0);
        } else {
            EXPECT_EQ(purgesBefore, 2) << "a link packet went out before the reset";
            EXPECT_GE(after, 2);
        }
        EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace vantix
