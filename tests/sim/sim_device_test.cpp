// The simulated boot loader on a real line, driven through CRsCom as the
// host drives it: natively in this process, under Wine (and natively once
// more) through the serial peer daemon.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "serial/rs_com.h"
#include "sim/host_frames.h"
#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "sim/sim_device.h"
#endif
#include "support/image_builder.h"
#include "support/recording_output.h"
#include "support/sim_peer.h"
#include "support/time_bounds.h"

namespace vantix {
namespace {

using test::Frame;
using Clock = std::chrono::steady_clock;

using test::AtMostMs;

class SimDeviceTest : public testing::Test {
protected:
    void Start(const std::string& faults = "", uint32_t baudTiming = 0, bool checkVectorTable = false)
    {
        m_peer = test::MakeSimPeer();
        std::string error;
        ASSERT_TRUE(m_peer->Start(faults, baudTiming, &error, checkVectorTable)) << error;
    }

    void Open(CRsCom& com)
    {
        ASSERT_EQ(com.OpenPort(m_peer->PortName(), test::kTestLine), 1) << m_peer->PortName();
        ASSERT_TRUE(com.SetTimeouts(test::kOpenTimeouts));
    }

    // One frame out, the answer byte back (-1: none within the time-out).
    int Exchange(CRsCom& com, const Frame& frame)
    {
        if (com.WritePort(frame.data(), static_cast<uint32_t>(frame.size())) != frame.size()) return -2;
        uint8_t answer = 0;
        const ReadResult r = com.ReadByte(answer);
        com.PurgeReceive();
        return r == ReadResult::Byte ? answer : -1;
    }

    // The preamble goes in a write of its own right before the link packet.
    int Link(CRsCom& com, const std::vector<uint8_t>& portBytes, size_t n)
    {
        const Frame hop = test::LinkHop(portBytes, n);
        const Frame preamble(hop.begin(), hop.begin() + 4);
        if (com.WritePort(preamble.data(), 4) != 4) return -2;
        return Exchange(com, Frame(hop.begin() + 4, hop.end()));
    }

    void Update(CRsCom& com, const std::vector<uint8_t>& portBytes, const test::Bytes& image)
    {
        for (size_t n = portBytes.size(); n > 0; --n) ASSERT_EQ(Link(com, portBytes, n), 0xF0) << "hop " << n;
        ASSERT_EQ(Exchange(com, test::EraseFrame(0x4000, static_cast<uint32_t>(image.size()))), 0xF0);
        for (const Frame& data : test::DataFrames(image, (portBytes[0] >> 4) != 0xF))
            ASSERT_EQ(Exchange(com, data), 0xF0);
        ASSERT_EQ(Exchange(com, test::kStopFrame), 0x78);
    }

    CRecordingOutput m_out;
    std::unique_ptr<test::ISimPeer> m_peer;
};

TEST_F(SimDeviceTest, WholeUpdateLeavesThePlainImage)
{
    Start();
    const test::Bytes image = test::McuImage({.length = 0x1000, .endOffset = 0x5000});
    CRsCom com(m_out.Tracer());
    Open(com);
    Update(com, {0xC0, 0xA1}, image);
    com.ClosePort();

    const SSimReport report = m_peer->Report(1, 5000);
    EXPECT_EQ(report.stopsReceived, 1u);
    EXPECT_EQ(report.sessions, 1u);
    EXPECT_EQ(report.tornFrames, 0u);
    EXPECT_FALSE(report.vanished);
    EXPECT_TRUE(report.session.ended);
    EXPECT_EQ(report.session.target, 0xC0);
    EXPECT_EQ(report.session.portBytes, (std::vector<uint8_t>{0xC0, 0xA1}));
    EXPECT_EQ(report.session.eraseStart, 0x4000u);
    EXPECT_EQ(report.session.eraseSize, 0x1000u);
    EXPECT_EQ(report.session.dataPackets, 32u);
    EXPECT_EQ(report.session.image, image);
    const size_t frames = 2 + 1 + 32 + 1;
    EXPECT_EQ(report.framesReceived, frames);
    ASSERT_EQ(report.transcript.size(), frames);
    EXPECT_EQ(report.transcript[0], "01 62 02 C0 A1");
    EXPECT_EQ(report.transcript[1], "01 C0 01 C0");
    EXPECT_EQ(report.transcript.back(), "04 FA 01 FF");
}

TEST_F(SimDeviceTest, LineSurvivesTheHostClosingItBetweenRuns)
{
    Start();
    const test::Bytes html = test::HtmlBundle();
    const test::Bytes edid = test::EdidBlock();
    {
        CRsCom com(m_out.Tracer());
        Open(com);
        Update(com, {0xF1}, html);
    }
    {
        CRsCom com(m_out.Tracer());
        Open(com);
        Update(com, {0xE0}, edid);
    }
    const SSimReport report = m_peer->Report(2, 5000);
    EXPECT_EQ(report.sessions, 2u);
    EXPECT_EQ(report.stopsReceived, 2u);
    EXPECT_EQ(report.session.target, 0xE0);
    EXPECT_EQ(report.session.image, edid);
}

TEST_F(SimDeviceTest, CheckErrorAndSilenceLeadToOneStoredCopy)
{
    // Packet 3, the first data packet, gets D2; packet 4, its resend, no answer.
    Start("3:code=2,4:silent");
    const test::Bytes image = test::CpldImage(200);
    const std::vector<Frame> data = test::DataFrames(image, true);
    CRsCom com(m_out.Tracer());
    Open(com);
    ASSERT_EQ(Link(com, {0xC1}, 1), 0xF0);
    ASSERT_EQ(Exchange(com, test::EraseFrame(0, 200)), 0xF0);
    EXPECT_EQ(Exchange(com, data[0]), 0xD2);
    EXPECT_EQ(Exchange(com, data[0]), -1);
    EXPECT_EQ(Exchange(com, data[0]), 0xF0);
    EXPECT_EQ(Exchange(com, data[1]), 0xF0);
    EXPECT_EQ(Exchange(com, test::kStopFrame), 0x78);
    EXPECT_EQ(m_peer->Report(1, 5000).session.image, image);
}

// The vector-table check reaches the device (here, under Wine and through
// the daemon alike): an MCU image sent with another key is refused.
TEST_F(SimDeviceTest, TheVectorTableCheckIsTheDevicesOption)
{
    const test::Bytes image = test::McuImage({.length = 0x200, .endOffset = 0x5000});
    const Frame foreign = test::DataFrames(image, true, {1, 2, 3, 4, 5, 6, 7, 8}).front();
    for (const bool check : {false, true}) {
        SCOPED_TRACE(check);
        Start("", 0, check);
        CRsCom com(m_out.Tracer());
        Open(com);
        ASSERT_EQ(Link(com, {0xA1}, 1), 0xF0);
        ASSERT_EQ(Exchange(com, test::EraseFrame(0x4E00, 0x200)), 0xF0);
        EXPECT_EQ(Exchange(com, foreign), check ? 0x5A : 0xF0);
        EXPECT_EQ(Exchange(com, test::DataFrames(image, true).front()), 0xF0);
    }
}

TEST_F(SimDeviceTest, DelayedAnswerComesLate)
{
    constexpr long long kDelayMs = 300;
    Start("2:delay=" + std::to_string(kDelayMs));
    CRsCom com(m_out.Tracer());
    Open(com);
    ASSERT_EQ(Link(com, {0xA1}, 1), 0xF0);
    const auto start = Clock::now();
    EXPECT_EQ(Exchange(com, test::EraseFrame(0, 16)), 0xF0);
    const long long ms = test::MsSince(start);
    // A little less: the device times the delay on its own clock, under Wine
    // in another program.
    EXPECT_GE(ms, kDelayMs - 10);
    EXPECT_LT(ms, AtMostMs(kDelayMs));
}

#ifndef _WIN32
// The latency timer on a real line (natively; the daemon's device has no
// such option). A host that sends its next frame as soon as an answer came
// sends it just after a tick, so its answer waits nearly a whole period.
TEST_F(SimDeviceTest, LatencyTimerHoldsAnswersUntilItsTicks)
{
    constexpr long long kPeriodMs = 200;
    SSimOptions options;
    options.latencyTimerMs = kPeriodMs;
    CSimDevice device(options);
    std::string error;
    ASSERT_TRUE(device.StartOnPty(&error)) << error;
    CRsCom com(m_out.Tracer());
    ASSERT_EQ(com.OpenPort(device.DevicePath(), test::kTestLine), 1);
    ASSERT_TRUE(com.SetTimeouts(test::kOpenTimeouts));
    auto start = Clock::now();
    ASSERT_EQ(Link(com, {0xA1}, 1), 0xF0);
    EXPECT_LT(test::MsSince(start), AtMostMs(kPeriodMs)) << "at the next tick, whenever the frame came";
    for (const Frame& frame : {test::EraseFrame(0, 128), test::kStopFrame}) {
        start = Clock::now();
        ASSERT_GE(Exchange(com, frame), 0);
        const long long ms = test::MsSince(start);
        // A little less: the device times the ticks on its own clock.
        EXPECT_GE(ms, kPeriodMs - 10);
        EXPECT_LT(ms, AtMostMs(kPeriodMs));
    }
}

// A device that ends after its last answer waits for the host to read it:
// the line's close would drop it otherwise.
// A line of boards whose next board waits to be let in, as an operator puts
// it in place: the line stays silent for as long as it takes, and the next
// board answers once let in, with no swap time of its own.
TEST_F(SimDeviceTest, AHeldBoardComesWhenLetIn)
{
    SSimOptions options;
    options.boards = {{}, {}};
    options.boardSwapMs = 0;
    options.holdNextBoard = true;
    CSimDevice device(options);
    std::string error;
    ASSERT_TRUE(device.StartOnPty(&error)) << error;
    CRsCom com(m_out.Tracer());
    ASSERT_EQ(com.OpenPort(device.DevicePath(), test::kTestLine), 1);
    ASSERT_TRUE(com.SetTimeouts({3, 3, 200, 3, 500}));
    EXPECT_FALSE(device.LetNextBoardIn()) << "the first board has not left";
    const test::Bytes image = test::McuImage();
    ASSERT_NO_FATAL_FAILURE(Update(com, {0xA1}, image));
    ASSERT_TRUE(device.WaitForStop(5000, 1));
    for (int look = 0; look < 3; ++look) EXPECT_EQ(Link(com, {0xA1}, 1), -1) << "look " << look;
    EXPECT_TRUE(device.LetNextBoardIn());
    ASSERT_NO_FATAL_FAILURE(Update(com, {0xA1}, image));
    EXPECT_TRUE(device.WaitForStop(5000, 2));
    EXPECT_EQ(device.BoardsDone(), 2u);
    EXPECT_FALSE(device.LetNextBoardIn()) << "that was the last board";
}

TEST_F(SimDeviceTest, EndingWaitsUntilTheHostReadTheLastAnswer)
{
    CSimDevice device(SSimOptions{});
    std::string error;
    ASSERT_TRUE(device.StartOnPty(&error)) << error;
    const int host = ::open(device.DevicePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(host, 0);
    termios raw{};
    ASSERT_EQ(::tcgetattr(host, &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(host, TCSANOW, &raw), 0);
    const Frame hop = test::LinkHop({0xA1}, 1);
    ASSERT_EQ(::write(host, hop.data(), hop.size()), static_cast<ssize_t>(hop.size()));
    pollfd answered{host, POLLIN, 0};
    ASSERT_EQ(::poll(&answered, 1, 2000), 1);
    device.Stop();

    EXPECT_FALSE(device.WaitUntilAnswersRead(200)) << "the answer is still unread";
    uint8_t answer = 0;
    ASSERT_EQ(::read(host, &answer, 1), 1);
    EXPECT_EQ(answer, 0xF0);
    EXPECT_TRUE(device.WaitUntilAnswersRead(1000));
    ::close(host);
}
#endif

TEST_F(SimDeviceTest, EndlessNoiseKeepsComing)
{
    Start("2:noise");
    CRsCom com(m_out.Tracer());
    Open(com);
    ASSERT_EQ(Link(com, {0xA1}, 1), 0xF0);
    EXPECT_EQ(Exchange(com, test::EraseFrame(0, 16)), 0x55);
    // Endless: more comes after every purge, and a byte read after a purge
    // was sent after it. Each purge follows a byte just read, not a pause,
    // so the noise is flowing when the host drops it.
    for (int purge = 1; purge <= 3; ++purge) {
        SCOPED_TRACE(purge);
        uint8_t byte = 0;
        ASSERT_EQ(com.ReadByte(byte), ReadResult::Byte);
        EXPECT_EQ(byte, 0x55);
        com.PurgeReceive();
        ASSERT_EQ(com.ReadByte(byte), ReadResult::Byte);  // still more after the purge
        EXPECT_EQ(byte, 0x55);
    }
    EXPECT_EQ(Exchange(com, test::kStopFrame), 0x55);  // nothing gets an answer any more
    EXPECT_EQ(m_peer->Report(0, 0).stopsReceived, 0u);
}

TEST_F(SimDeviceTest, VanishMakesTheHostsWritesFail)
{
    Start("2:vanish");
    CRsCom com(m_out.Tracer());
    Open(com);
    ASSERT_EQ(Link(com, {0xA1}, 1), 0xF0);
    EXPECT_EQ(Exchange(com, test::EraseFrame(0, 16)), -1);  // the line went at that packet
    const Frame erase = test::EraseFrame(0, 16);
    EXPECT_EQ(com.WritePort(erase.data(), static_cast<uint32_t>(erase.size())), 0u);
    EXPECT_TRUE(com.IsLost());
    const SSimReport report = m_peer->Report(0, 0);
    EXPECT_TRUE(report.vanished);
    EXPECT_FALSE(report.session.erased);
    EXPECT_EQ(report.framesReceived, 2u);
}

}  // namespace
}  // namespace vantix
