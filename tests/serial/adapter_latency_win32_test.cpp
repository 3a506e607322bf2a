// The adapter latency lookup on the real registry (under Wine: the test
// prefix's), and CRsCom telling the operator about a slow adapter when it
// opens the serial peer daemon's port that such a key names.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "serial/adapter_latency.h"
#include "serial/registry_reader_win32.h"
#include "serial/rs_com.h"
#include "support/ftdi_port_entry_win32.h"
#include "support/line_settings.h"
#include "support/pty_peer.h"
#include "support/recording_output.h"

namespace vantix {
namespace {

using test::CFtdiPortEntry;

// Device names of this program's own, so that parallel programs in one prefix never meet.
std::string Device(const char* what)
{
    return "VID_0403+PID_6001+VANTIX" + std::to_string(GetCurrentProcessId()) + what;
}

TEST(AdapterLatencyWin32, RegistryReaderSeesWhatTheDriverWrites)
{
    const CFtdiPortEntry entry(Device("A"), "COM233", 16);
    const auto registry = MakeWin32RegistryReader();
    const std::string parameters = std::string(kFtdiEnumKey) + "\\" + Device("A") + "\\0000\\Device Parameters";
    std::string text;
    uint32_t number = 0;
    ASSERT_TRUE(registry->ReadText(parameters, "PortName", text));
    EXPECT_EQ(text, "COM233");
    ASSERT_TRUE(registry->ReadNumber(parameters, "LatencyTimer", number));
    EXPECT_EQ(number, 16u);
    // A value of the other kind is no value of this one.
    EXPECT_FALSE(registry->ReadNumber(parameters, "PortName", number));
    EXPECT_FALSE(registry->ReadText(parameters, "LatencyTimer", text));
    EXPECT_FALSE(registry->ReadText(parameters, "NoSuchValue", text));
    EXPECT_FALSE(registry->ReadText(parameters + "\\NoSuchKey", "PortName", text));
    std::vector<std::string> devices;
    ASSERT_TRUE(registry->SubKeys(kFtdiEnumKey, devices));
    EXPECT_NE(std::find(devices.begin(), devices.end(), Device("A")), devices.end());
    EXPECT_FALSE(registry->SubKeys(std::string(kFtdiEnumKey) + "\\NoSuchDevice", devices));

    const std::optional<SAdapterLatency> found = FindAdapterLatency(*registry, "COM233");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->latencyMs, 16u);
    EXPECT_EQ(found->keyPath, parameters);
}

TEST(AdapterLatencyWin32, EntryIsGoneAfterTheTest)
{
    {
        const CFtdiPortEntry entry(Device("B"), "COM234", 8);
        EXPECT_TRUE(FindAdapterLatency(*MakeWin32RegistryReader(), "COM234"));
    }
    EXPECT_FALSE(FindAdapterLatency(*MakeWin32RegistryReader(), "COM234"));
}

class AdapterLatencyPortTest : public testing::Test {
protected:
    void SetUp() override { m_peer = test::MakePtyPeer(); }

    std::string Advice(CRsCom& com)
    {
        EXPECT_EQ(com.OpenPort(m_peer->DevicePath(), test::kTestLine), 1);
        return com.LatencyAdvice();
    }

    CRecordingOutput m_out;
    std::unique_ptr<test::IPtyPeer> m_peer;
};

TEST_F(AdapterLatencyPortTest, OpenOfASlowAdaptersPortGivesAdvice)
{
    CRsCom com(m_out.Tracer());
    EXPECT_EQ(Advice(com), "") << "no adapter key names the port";
    {
        const CFtdiPortEntry entry(Device("C"), m_peer->DevicePath(), 16);
        const std::string advice = Advice(com);
        EXPECT_EQ(advice, LatencyAdviceText(m_peer->DevicePath(), 16));
        EXPECT_EQ(advice.rfind(m_peer->DevicePath() + ": ", 0), 0u) << advice;
        EXPECT_NE(advice.find("16 ms"), std::string::npos) << advice;
        EXPECT_NE(advice.find("Latency Timer (msec): 1"), std::string::npos) << advice;
        // Advice, not a failure: the port is open and carries bytes.
        EXPECT_TRUE(com.IsOpen());
        const uint8_t frame[] = {0x04, 0xFA, 0x01, 0xFF};
        EXPECT_EQ(com.WritePort(frame, 4), 4u);
        EXPECT_EQ(m_peer->Read(4, 3000), std::vector<uint8_t>(frame, frame + 4));
        // Nothing on the trace: the engine leaves the telling to the front end.
        EXPECT_TRUE(m_out.Traces().empty());
        // A failed open forgets it.
        EXPECT_EQ(com.OpenPort("COM199", test::kTestLine), 0);
        EXPECT_EQ(com.LatencyAdvice(), "");
    }
    for (uint32_t ms : {1u, 2u}) {
        const CFtdiPortEntry entry(Device("D"), m_peer->DevicePath(), ms);
        EXPECT_EQ(Advice(com), "") << ms << " ms is fast enough";
    }
    {
        const CFtdiPortEntry entry(Device("E"), m_peer->DevicePath(), 16, true);
        EXPECT_EQ(Advice(com), "") << "a setting stored as text is not the driver's";
    }
    EXPECT_EQ(Advice(com), "") << "the keys are gone";
}

}  // namespace
}  // namespace vantix
