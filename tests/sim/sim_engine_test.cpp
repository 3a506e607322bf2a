// The simulated boot loader's engine answering hand-built frames, without a line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/host_frames.h"
#include "sim/sim_engine.h"
#include "support/image_builder.h"

namespace vantix {
namespace {

using test::Frame;
using Kind = SSimAction::Kind;

constexpr uint64_t kMs = 1000;

std::vector<SSimFault> Faults(const char* text)
{
    std::string error;
    const auto faults = ParseSimFaultList(text, &error);
    EXPECT_TRUE(faults) << error;
    return faults.value_or(std::vector<SSimFault>{});
}

// Feeds one host write at a time, a millisecond apart unless told otherwise.
class Host {
public:
    explicit Host(SSimOptions options = {}) : engine(std::move(options)) {}

    SimActions Send(const Frame& bytes, uint64_t afterMs = 1)
    {
        now += afterMs * kMs;
        return engine.Feed(bytes.data(), bytes.size(), now);
    }
    // The bytes written back, in order.
    Frame Answer(const Frame& bytes, uint64_t afterMs = 1)
    {
        Frame out;
        for (const SSimAction& a : Send(bytes, afterMs))
            if (a.kind == Kind::Write) out.insert(out.end(), a.bytes.begin(), a.bytes.end());
        return out;
    }
    void Link(const std::vector<uint8_t>& portBytes)
    {
        for (size_t n = portBytes.size(); n > 0; --n) ASSERT_EQ(Answer(test::LinkHop(portBytes, n)), Frame{0xF0});
    }
    void LinkAndErase(const std::vector<uint8_t>& portBytes, uint32_t size)
    {
        Link(portBytes);
        ASSERT_EQ(Answer(test::EraseFrame(0x4000, size)), Frame{0xF0});
    }
    const SSimSession& Session() const { return engine.Report().session; }

    CSimEngine engine;
    uint64_t now = 1000 * kMs;
};

TEST(SimEngine, SingleHopLink)
{
    Host host;
    const Frame hop = test::LinkHop({0xA1}, 1);
    EXPECT_EQ(Frame(hop.begin() + 4, hop.end()), (Frame{0x01, 0xA1, 0x01, 0xA1}));
    EXPECT_EQ(host.Answer(hop), Frame{0xF0});
    EXPECT_TRUE(host.Session().linked);
    EXPECT_EQ(host.Session().target, 0xA1);
    EXPECT_EQ(host.engine.Report().sessions, 1u);
    EXPECT_EQ(host.engine.Report().transcript, std::vector<std::string>{"01 A1 01 A1"});
}

TEST(SimEngine, TwoHopLinkAcknowledgesOneByteAtATime)
{
    Host host;
    const Frame first = test::LinkHop({0xC0, 0xA1}, 2);
    const Frame second = test::LinkHop({0xC0, 0xA1}, 1);
    EXPECT_EQ(Frame(first.begin() + 4, first.end()), (Frame{0x01, 0x62, 0x02, 0xC0, 0xA1}));
    EXPECT_EQ(Frame(second.begin() + 4, second.end()), (Frame{0x01, 0xC0, 0x01, 0xC0}));

    EXPECT_EQ(host.Answer(first), Frame{0xF0});
    EXPECT_FALSE(host.Session().linked);
    // Erase before the last hop is out of order.
    EXPECT_EQ(host.Answer(test::EraseFrame(0, 16)), Frame{0xE1});
    EXPECT_EQ(host.Answer(second), Frame{0xF0});
    EXPECT_TRUE(host.Session().linked);
    EXPECT_EQ(host.Session().target, 0xC0);
    EXPECT_EQ(host.Session().portBytes, (std::vector<uint8_t>{0xC0, 0xA1}));
}

TEST(SimEngine, ResentHopIsAcknowledgedAgainWithoutMovingOn)
{
    Host host;
    const std::vector<uint8_t> port = {0xD0, 0xC1, 0xA1};
    EXPECT_EQ(host.Answer(test::LinkHop(port, 3)), Frame{0xF0});
    EXPECT_EQ(host.Answer(test::LinkHop(port, 3)), Frame{0xF0});  // the host missed the answer
    EXPECT_EQ(host.Answer(test::LinkHop(port, 2)), Frame{0xF0});
    EXPECT_EQ(host.Answer(test::LinkHop(port, 2)), Frame{0xF0});
    EXPECT_FALSE(host.Session().linked);
    EXPECT_EQ(host.Answer(test::LinkHop(port, 1)), Frame{0xF0});
    EXPECT_TRUE(host.Session().linked);
    EXPECT_EQ(host.engine.Report().sessions, 1u);
}

TEST(SimEngine, HopThatDoesNotContinueTheLinkIsRefusedThenALinkStartsAfresh)
{
    Host host;
    EXPECT_EQ(host.Answer(test::LinkHop({0xC0, 0xA1}, 2)), Frame{0xF0});
    EXPECT_EQ(host.Answer(test::LinkHop({0xA1}, 1)), Frame{0xE1});  // C0 was due
    EXPECT_FALSE(host.Session().linked);
    host.Link({0xE0});
    EXPECT_EQ(host.Session().target, 0xE0);
    EXPECT_TRUE(host.Session().linked);
}

TEST(SimEngine, LinkWithoutPreambleIsIgnored)
{
    Host host;
    EXPECT_TRUE(host.Answer(test::Framed(kCmdLink, {0xA1})).empty());
    EXPECT_FALSE(host.Session().linked);
    EXPECT_EQ(host.engine.Report().sessions, 0u);
    EXPECT_EQ(host.engine.Report().framesReceived, 1u);
    // A preamble broken off before the packet does not count either.
    Frame broken = test::LinkHop({0xA1}, 1);
    broken.erase(broken.begin() + 3);
    EXPECT_TRUE(host.Answer(broken).empty());
    EXPECT_EQ(host.Answer(test::LinkHop({0xA1}, 1)), Frame{0xF0});
}

TEST(SimEngine, PreambleAndPacketMayArriveInPieces)
{
    Host host;
    const Frame hop = test::LinkHop({0xC0, 0xA1}, 2);
    for (size_t i = 0; i + 1 < hop.size(); ++i) EXPECT_TRUE(host.Answer({hop[i]}).empty()) << i;
    EXPECT_EQ(host.Answer({hop.back()}), Frame{0xF0});
}

TEST(SimEngine, StrayBytesBeforeAFrameAreDropped)
{
    Host host;
    host.Link({0xA1});
    Frame bytes = {0x00, 0x55, 0xFF, 0xA5, 0x5A};  // the last two begin a preamble that never comes
    const Frame erase = test::EraseFrame(0x4000, 256);
    bytes.insert(bytes.end(), erase.begin(), erase.end());
    EXPECT_EQ(host.Answer(bytes), Frame{0xF0});
    EXPECT_TRUE(host.Session().erased);
}

TEST(SimEngine, EraseIsRecorded)
{
    Host host;
    EXPECT_EQ(host.Answer(test::EraseFrame(0x4000, 0x6000)), Frame{0xE1});  // no link yet
    host.Link({0xC1});
    EXPECT_EQ(host.Answer(test::Framed(kCmdErase, {0, 0x40, 0, 0, 0, 0x60, 0})), Frame{0xC3});  // 7 bytes
    EXPECT_FALSE(host.Session().erased);
    EXPECT_EQ(host.Answer(test::EraseFrame(0x12345678, 0x6000)), Frame{0xF0});
    EXPECT_TRUE(host.Session().erased);
    EXPECT_EQ(host.Session().eraseStart, 0x12345678u);
    EXPECT_EQ(host.Session().eraseSize, 0x6000u);
}

// An MCU erases only within its 4 MiB flash window; other targets have no
// such window to keep to.
TEST(SimEngine, AnMcuEraseMustFitTheFlashWindow)
{
    const struct {
        uint8_t port;
        uint32_t start, size;
        Frame answer;
    } cases[] = {
        {0xA1, 0x3FF000, 0x1000, {0xF0}},       // up to the window's last byte
        {0xA0, 0, 0x400000, {0xF0}},            // the whole window
        {0xA1, 0x3FF000, 0x1001, {0x0F}},       // one byte beyond
        {0xA1, 0xFFFF4000, 0x16000, {0x0F}},    // a start that wrapped below 0
        {0xA1, 0x400000, 0, {0x0F}},            // starts beyond
        {0xA1, 0xFFFFFFFF, 0xFFFFFFFF, {0x0F}}, // no wrap in the check itself
        {0xC1, 0xFFFF4000, 0x16000, {0xF0}},
        {0xF1, 0x3FF000, 0x2000, {0xF0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.port) << " " << c.start << " " << c.size);
        Host host;
        host.Link({c.port});
        EXPECT_EQ(host.Answer(test::EraseFrame(c.start, c.size)), c.answer);
        EXPECT_EQ(host.Session().erased, c.answer == Frame{0xF0});
    }
}

// The MCU's flash window: what it held before, an erase of the range the
// packet names, the data from the erase's start on; other targets leave it.
TEST(SimEngine, AnMcuHoldsItsImageInTheFlashWindowWhereItErased)
{
    const test::Bytes boot = test::PseudoRandomBytes(0x4000, 1);
    const test::Bytes older = test::PseudoRandomBytes(0x2000, 2);
    SSimOptions options;
    options.flashHeld = {{0, boot}, {0x4000, older}};
    const test::Bytes image = test::McuImage({.length = 0x1000, .endOffset = 0x5000});
    Host host(options);
    EXPECT_EQ(host.engine.Report().flash.Read(0, 0x6000), [&] {
        test::Bytes held = boot;
        held.insert(held.end(), older.begin(), older.end());
        return held;
    }());

    // A CPLD's erase and data are not the MCU's flash.
    host.LinkAndErase({0xC1}, 300);
    for (const Frame& data : test::DataFrames(test::CpldImage(300), true)) ASSERT_EQ(host.Answer(data), Frame{0xF0});
    ASSERT_EQ(host.Answer(test::kStopFrame), Frame{0x78});
    EXPECT_EQ(host.engine.Report().flash.Read(0x4000, 0x2000), older);

    // An erase alone leaves its range erased.
    host.LinkAndErase({0xA1}, 0x1000);
    EXPECT_EQ(host.engine.Report().flash.Read(0x4000, 0x1000), test::Bytes(0x1000, 0xFF));
    for (const Frame& data : test::DataFrames(image, true)) ASSERT_EQ(host.Answer(data), Frame{0xF0});
    const SSimFlash& flash = host.engine.Report().flash;
    EXPECT_EQ(flash.Read(0, 0x4000), boot);
    EXPECT_EQ(flash.Read(0x4000, 0x1000), image);
    EXPECT_EQ(flash.Read(0x5000, 0x1000), test::Bytes(older.begin() + 0x1000, older.end()));
    EXPECT_EQ(flash.Read(0x6000, 16), test::Bytes(16, 0xFF));  // never held
    EXPECT_EQ(flash.bytes.size(), 0x6000u);
}

TEST(SimFlash, KeepsToTheWindow)
{
    SSimFlash flash;
    EXPECT_EQ(flash.Read(0, 4), test::Bytes(4, 0xFF));
    const test::Bytes bytes = {1, 2, 3, 4};
    flash.Put(0x3FFFFE, bytes.data(), bytes.size());  // two bytes fit
    EXPECT_EQ(flash.bytes.size(), 0x400000u);
    EXPECT_EQ(flash.Read(0x3FFFFC, 4), (test::Bytes{0xFF, 0xFF, 1, 2}));
    flash.Put(0x400000, bytes.data(), bytes.size());
    flash.Erase(0x400000, 16);
    EXPECT_EQ(flash.bytes.size(), 0x400000u);
    flash.Erase(0x3FFFFF, 0xFFFFFFFF);
    EXPECT_EQ(flash.Read(0x3FFFFC, 4), (test::Bytes{0xFF, 0xFF, 1, 0xFF}));
}

TEST(SimEngine, DataIsDecryptedForEveryTargetButFlash)
{
    const struct {
        uint8_t port;
        test::Bytes image;
        bool encrypted;  // how the host sends it
    } cases[] = {
        {0xA1, test::McuImage({.length = 0x1000, .endOffset = 0x5000}), true},
        {0xC0, test::CpldImage(300), true},
        {0xE0, test::EdidBlock(), true},
        {0xD0, test::PseudoRandomBytes(129, 7), true},
        {0xF0, test::HtmlBundle(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.port));
        SSimOptions options;
        options.key = {1, 2, 3, 4, 5, 6, 7, 8};
        Host host(options);
        host.LinkAndErase({c.port}, static_cast<uint32_t>(c.image.size()));
        for (const Frame& data : test::DataFrames(c.image, c.encrypted, options.key))
            ASSERT_EQ(host.Answer(data), Frame{0xF0});
        EXPECT_EQ(host.Session().image, c.image);
        EXPECT_EQ(host.Session().dataPackets, (c.image.size() + 127) / 128);
    }
}

// With the vector-table check, an MCU image that the device's key does not
// turn into one (sent with another key) is refused at its first packet;
// without it, whatever the key makes of the image is stored.
TEST(SimEngine, TheVectorTableCheckRefusesWhatAnotherKeyMade)
{
    const test::Bytes mcu = test::McuImage({.length = 0x200, .endOffset = 0x5000});
    const FwKey otherKey = {1, 2, 3, 4, 5, 6, 7, 8};
    const struct {
        const char* what;
        bool check;
        uint8_t port;
        test::Bytes image;
        FwKey key;  // the host's
        Frame firstAnswer;
    } cases[] = {
        {"checked, right key", true, 0xA1, mcu, g_fwKey, {0xF0}},
        {"checked, boot loader", true, 0xA0, mcu, g_fwKey, {0xF0}},
        {"checked, other key", true, 0xA1, mcu, otherKey, {0x5A}},
        {"checked, no vector table", true, 0xA1, test::PseudoRandomBytes(0x200, 4), g_fwKey, {0x5A}},
        {"checked, a cpld", true, 0xC1, test::CpldImage(0x200), otherKey, {0xF0}},
        {"not checked, other key", false, 0xA1, mcu, otherKey, {0xF0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SSimOptions options;
        options.checkVectorTable = c.check;
        Host host(options);
        host.LinkAndErase({c.port}, static_cast<uint32_t>(c.image.size()));
        const std::vector<Frame> data = test::DataFrames(c.image, true, c.key);
        EXPECT_EQ(host.Answer(data[0]), c.firstAnswer);
        if (c.firstAnswer != Frame{0xF0}) {
            EXPECT_TRUE(host.Session().image.empty());
            EXPECT_EQ(host.Session().dataPackets, 0u);
            EXPECT_EQ(host.Answer(data[0]), c.firstAnswer);  // sent again: refused again
            continue;
        }
        for (size_t i = 1; i < data.size(); ++i) ASSERT_EQ(host.Answer(data[i]), Frame{0xF0});
        // What the device's key made of the data, right or wrong.
        test::Bytes stored = test::Encrypted(c.image, c.key);
        DecryptFwBuffer(stored.data(), stored.size(), g_fwKey);
        EXPECT_EQ(host.Session().image, stored);
        EXPECT_EQ(stored == c.image, c.key == g_fwKey);
    }
}

TEST(SimEngine, DataOutOfPlaceIsRefusedAndNotStored)
{
    Host host;
    host.Link({0xA1});
    const Frame data = test::DataFrames(test::PseudoRandomBytes(16, 1), true).front();
    EXPECT_EQ(host.Answer(data), Frame{0xE1});  // before erase
    ASSERT_EQ(host.Answer(test::EraseFrame(0, 20)), Frame{0xF0});
    EXPECT_EQ(host.Answer(test::Framed(kCmdData, {})), Frame{0xC3});
    EXPECT_EQ(host.Answer(test::Framed(kCmdData, std::vector<uint8_t>(129, 1))), Frame{0xC3});
    EXPECT_EQ(host.Answer(data), Frame{0xF0});
    EXPECT_EQ(host.Answer(data), Frame{0xC3});  // 32 bytes would pass the 20 erased
    EXPECT_EQ(host.Session().image.size(), 16u);
    EXPECT_EQ(host.Session().dataPackets, 1u);
}

TEST(SimEngine, StopEndsTheSessionAndANewLinkBeginsAnother)
{
    Host host;
    EXPECT_EQ(host.Answer(test::kStopFrame), Frame{0xE1});  // nothing to end
    const test::Bytes image = test::PseudoRandomBytes(200, 3);
    host.LinkAndErase({0xA1}, 200);
    for (const Frame& data : test::DataFrames(image, true)) host.Answer(data);

    EXPECT_EQ(host.Answer(test::Framed(kCmdStop, {0xFF, 0xFF})), Frame{0xC3});
    EXPECT_EQ(host.Answer(test::Framed(kCmdStop, {0x00})), Frame{0xB4});
    const SimActions actions = host.Send(test::kStopFrame);
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].kind, Kind::Write);
    EXPECT_EQ(actions[0].bytes, Frame{0x78});
    EXPECT_EQ(actions[1].kind, Kind::SessionEnded);
    EXPECT_TRUE(host.Session().ended);
    EXPECT_EQ(host.Session().image, image);
    EXPECT_EQ(host.engine.Report().stopsReceived, 1u);
    // A stop sent again because its answer was missed: answered, no second end.
    const SimActions again = host.Send(test::kStopFrame);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].bytes, Frame{0x78});
    EXPECT_EQ(host.Answer(test::EraseFrame(0, 4)), Frame{0xE1});  // the session is over

    host.Link({0xF1});
    EXPECT_EQ(host.engine.Report().sessions, 2u);
    EXPECT_EQ(host.Session().target, 0xF1);
    EXPECT_TRUE(host.Session().image.empty());
    EXPECT_FALSE(host.Session().ended);
}

TEST(SimEngine, NewRunAfterAFailedOneStartsANewSession)
{
    Host host;
    host.LinkAndErase({0xA1}, 1000);
    host.Answer(test::DataFrames(test::PseudoRandomBytes(128, 1), true).front());
    host.Link({0xA1});  // the host gave up and began again, without a stop
    EXPECT_EQ(host.engine.Report().sessions, 2u);
    EXPECT_TRUE(host.Session().image.empty());
    EXPECT_FALSE(host.Session().erased);
}

TEST(SimEngine, BadCheckIsAnsweredWithCode2AndNotStored)
{
    Host host;
    host.LinkAndErase({0xA1}, 128);
    Frame data = test::DataFrames(test::PseudoRandomBytes(128, 5), true).front();
    Frame spoiled = data;
    spoiled[1] ^= 0x01;
    EXPECT_EQ(host.Answer(spoiled), Frame{0xD2});
    EXPECT_TRUE(host.Session().image.empty());
    spoiled = data;
    spoiled[50] ^= 0x80;  // a payload byte hit on the way
    EXPECT_EQ(host.Answer(spoiled), Frame{0xD2});
    EXPECT_EQ(host.Answer(data), Frame{0xF0});
    EXPECT_EQ(host.Session().image, test::PseudoRandomBytes(128, 5));
    EXPECT_EQ(host.engine.Report().framesReceived, 5u);
}

TEST(SimEngine, PartialFrameIsGivenUpAfterTheGap)
{
    SSimOptions options;
    options.frameGapMs = 50;
    Host host(options);
    host.LinkAndErase({0xA1}, 256);
    const std::vector<Frame> data = test::DataFrames(test::PseudoRandomBytes(256, 9), true);

    // Within the gap the halves make one frame.
    EXPECT_TRUE(host.Answer(Frame(data[0].begin(), data[0].begin() + 60)).empty());
    EXPECT_EQ(host.Answer(Frame(data[0].begin() + 60, data[0].end()), 40), Frame{0xF0});
    EXPECT_EQ(host.engine.Report().tornFrames, 0u);

    // After it, the first half is thrown away and the next frame stands alone.
    EXPECT_TRUE(host.Answer(Frame(data[1].begin(), data[1].begin() + 60)).empty());
    EXPECT_NE(host.engine.DeadlineUs(), 0u);
    host.engine.Tick(host.now + 51 * kMs);
    EXPECT_EQ(host.engine.Report().tornFrames, 1u);
    EXPECT_EQ(host.engine.DeadlineUs(), 0u);
    EXPECT_EQ(host.Answer(data[1], 60), Frame{0xF0});
    EXPECT_EQ(host.Session().dataPackets, 2u);

    // The same without a tick: the late bytes themselves close the gap.
    const Frame stop = test::kStopFrame;
    EXPECT_TRUE(host.Answer(Frame(stop.begin(), stop.begin() + 2)).empty());
    EXPECT_EQ(host.Answer(stop, 200), Frame{0x78});
    EXPECT_EQ(host.engine.Report().tornFrames, 2u);
    EXPECT_EQ(host.engine.Report().framesReceived, 5u);
}

TEST(SimEngine, FaultActions)
{
    // Packet 1 is the link, 2 the erase, 3 the data packet, 4 its resend, 5 the stop.
    const struct {
        const char* faults;
        Frame firstDataAnswer;
        bool storedByFirst;
        Kind firstAction;
    } cases[] = {
        {"3:code=4", {0xB4}, false, Kind::Write},
        {"3:code=0", {0xF0}, false, Kind::Write},  // acknowledged yet not stored
        {"3:byte=5A", {0x5A}, false, Kind::Write},
        {"3:silent", {}, false, Kind::Write},
        {"3:noise=3", {0x55, 0x55, 0x55}, false, Kind::Write},
        {"3:twice", {0xF0, 0xF0}, true, Kind::Write},
        {"3:delay=20", {0xF0}, true, Kind::Delay},
        {"6:silent", {0xF0}, true, Kind::Write},  // a fault on a later packet changes nothing here
    };
    const test::Bytes image = test::PseudoRandomBytes(100, 2);
    const Frame data = test::DataFrames(image, true).front();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faults);
        SSimOptions options;
        options.faults = Faults(c.faults);
        Host host(options);
        host.LinkAndErase({0xA1}, 200);
        const SimActions actions = host.Send(data);
        Frame answer;
        for (const SSimAction& a : actions)
            if (a.kind == Kind::Write) {
                EXPECT_TRUE(answer.empty()) << "one write per answer";
                answer = a.bytes;
            }
        EXPECT_EQ(answer, c.firstDataAnswer);
        if (!actions.empty()) {
            EXPECT_EQ(actions.front().kind, c.firstAction);
        }
        if (c.firstAction == Kind::Delay) {
            EXPECT_EQ(actions.front().delayUs, 20 * kMs);
        }
        EXPECT_EQ(host.Session().image.size(), c.storedByFirst ? 100u : 0u);
        if (!c.storedByFirst) {
            // The host sends it again and it is stored once.
            host.Answer(data);
            EXPECT_EQ(host.Session().image, image);
        }
        EXPECT_EQ(host.Answer(test::kStopFrame), Frame{0x78});
    }
}

TEST(SimEngine, FaultFromThenOn)
{
    SSimOptions options;
    options.faults = Faults("3:code=1,2+:silent");
    Host host(options);
    EXPECT_EQ(host.Answer(test::LinkHop({0xA1}, 1)), Frame{0xF0});
    EXPECT_TRUE(host.Answer(test::EraseFrame(0, 8)).empty());
    EXPECT_EQ(host.Answer(test::EraseFrame(0, 8)), Frame{0xE1});  // the first fault that matches wins
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(host.Answer(test::EraseFrame(0, 8)).empty());
    EXPECT_FALSE(host.Session().erased);
}

// A late answer keeps its own schedule: the device reads and answers the
// frames that come meanwhile, as a slow device behind a busy hub looks.
TEST(SimEngine, LateAnswerComesOnItsOwnScheduleWhileTheDeviceGoesOn)
{
    SSimOptions options;
    options.faults = Faults("1:late=250");
    Host host(options);
    const Frame hop = test::LinkHop({0xA1}, 1);
    EXPECT_TRUE(host.Answer(hop).empty());
    const uint64_t due = host.now + 250 * kMs;
    EXPECT_EQ(host.engine.DeadlineUs(), due);
    EXPECT_TRUE(host.Session().linked) << "processed on arrival";
    // The host gives up after ~100 ms and sends the hop again: answered at once.
    EXPECT_EQ(host.Answer(hop, 100), Frame{0xF0});
    EXPECT_EQ(host.engine.Report().overtakingFrames, 0u) << "a resend of the same frame";
    EXPECT_TRUE(host.engine.Tick(due - 1).empty());
    const SimActions late = host.engine.Tick(due);
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].kind, Kind::Write);
    EXPECT_EQ(late[0].bytes, Frame{0xF0});
    EXPECT_EQ(host.engine.DeadlineUs(), 0u);
}

TEST(SimEngine, AFrameThatOvertakesALateAnswerIsCounted)
{
    SSimOptions options;
    options.faults = Faults("2:late=400");
    Host host(options);
    host.Link({0xA1});
    EXPECT_TRUE(host.Answer(test::EraseFrame(0, 256)).empty());
    const std::vector<Frame> data = test::DataFrames(test::PseudoRandomBytes(256, 7), true);
    // The host went on to the data while the erase's answer was on its way:
    // the data is answered first, the erase's answer follows on its schedule.
    EXPECT_EQ(host.Answer(data[0], 50), Frame{0xF0});
    EXPECT_EQ(host.engine.Report().overtakingFrames, 1u);
    // Bytes that come after the answer fell due find it sent first.
    const SimActions actions = host.Send(data[1], 400);
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].bytes, Frame{0xF0});  // the erase's, due before data[1] came
    EXPECT_EQ(actions[1].bytes, Frame{0xF0});
    EXPECT_EQ(host.engine.Report().overtakingFrames, 1u);
    EXPECT_EQ(host.Session().image.size(), 256u);
}

TEST(SimEngine, LateAnswersFallDueInTheirOwnOrder)
{
    SSimOptions options;
    options.faults = Faults("1:late=300,2:late=100");
    Host host(options);
    const Frame hop = test::LinkHop({0xA1}, 1);
    host.Send(hop);
    host.Send(hop, 10);  // its answer is due before the first one's
    std::vector<uint64_t> written;
    for (uint64_t t = host.now; t <= host.now + 400 * kMs; t += kMs)
        for (const SSimAction& a : host.engine.Tick(t))
            if (a.kind == Kind::Write) written.push_back(t);
    const uint64_t first = host.now - 10 * kMs;
    EXPECT_EQ(written, (std::vector<uint64_t>{host.now + 100 * kMs, first + 300 * kMs}));
}

// After endless noise or a vanished line the device answers nothing more:
// the frame that brought the fault is not acted on, nor is any later one.
TEST(SimEngine, EndlessNoiseAndVanishEndEveryLaterAnswer)
{
    const struct {
        const char* faults;
        Kind action;
        bool noisy;
        bool closed;
        uint32_t framesReceived;  // a noisy device still reads; a vanished one is gone
    } cases[] = {
        {"2:noise", Kind::EndlessNoise, true, false, 4},
        {"2:vanish", Kind::Close, false, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faults);
        SSimOptions options;
        options.faults = Faults(c.faults);
        Host host(options);
        host.Link({0xA1});
        const SimActions actions = host.Send(test::EraseFrame(0, 8));
        ASSERT_EQ(actions.size(), 1u);
        EXPECT_EQ(actions[0].kind, c.action);
        EXPECT_EQ(host.engine.Noisy(), c.noisy);
        EXPECT_EQ(host.engine.Closed(), c.closed);
        EXPECT_EQ(host.engine.Report().vanished, c.closed);
        EXPECT_TRUE(host.Send(test::EraseFrame(0, 8)).empty());
        EXPECT_TRUE(host.Send(test::kStopFrame).empty());
        EXPECT_FALSE(host.Session().erased);
        EXPECT_EQ(host.engine.Report().framesReceived, c.framesReceived);
    }
}

TEST(SimEngine, BaudTimingDelaysEachAnswerByItsWireTime)
{
    SSimOptions options;
    options.baudTiming = 9600;
    options.faults = Faults("3:delay=5,4:noise=2");
    Host host(options);
    auto delayOf = [](const SimActions& actions) {
        EXPECT_FALSE(actions.empty());
        return actions.empty() || actions[0].kind != Kind::Delay ? 0 : actions[0].delayUs;
    };
    // Link: preamble 4 + frame 4 + answer 1 = 9 bytes of 11 bits at 9600 = 10312.5 us.
    EXPECT_EQ(delayOf(host.Send(test::LinkHop({0xA1}, 1))), 10313u);
    // Erase: 11 + 1 bytes.
    EXPECT_EQ(delayOf(host.Send(test::EraseFrame(0, 300))), 13750u);
    // A full data packet, 131 + 1 bytes, and the fault's own 5 ms.
    const std::vector<Frame> data = test::DataFrames(test::PseudoRandomBytes(256, 4), true);
    EXPECT_EQ(delayOf(host.Send(data[0])), 151250u + 5000u);
    // Two noise bytes take their time on the wire too.
    EXPECT_EQ(delayOf(host.Send(data[1])), 152396u);  // 131 + 2 bytes
}

TEST(SimEngine, NextTimerTick)
{
    const struct {
        uint64_t atUs;
        uint32_t periodMs;
        uint64_t tickUs;
    } cases[] = {
        {0, 16, 0},
        {1, 16, 16000},
        {15999, 16, 16000},
        {16000, 16, 16000},  // a byte that arrives on the tick leaves on it
        {16001, 16, 32000},
        {1000012605, 1, 1000013000},
        {1000013000, 1, 1000013000},
        {123456, 0, 123456},  // no timer: at once
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSimEngine::NextTimerTickUs(c.atUs, c.periodMs), c.tickUs) << c.atUs << " us, " << c.periodMs << " ms";
}

// The adapter's timer runs freely: an answer leaves on the first tick after
// it has crossed the wire, whenever its frame came.
TEST(SimEngine, LatencyTimerHoldsEachAnswerUntilTheNextTick)
{
    SSimOptions options;
    options.latencyTimerMs = 16;
    Host host(options);
    host.now = 1600 * kMs;  // on a tick
    auto delayOf = [](const SimActions& actions) {
        EXPECT_EQ(actions.size(), 2u);
        EXPECT_EQ(actions.back().kind, Kind::Write);
        return actions.size() == 2 && actions[0].kind == Kind::Delay ? actions[0].delayUs : 0;
    };
    EXPECT_EQ(delayOf(host.Send(test::LinkHop({0xA1}, 1), 1)), 15 * kMs);
    EXPECT_EQ(delayOf(host.Send(test::EraseFrame(0, 256), 20)), 11 * kMs);  // came 5 ms after a tick
    // Right on a tick: nothing to wait for.
    const SimActions onTick = host.engine.Feed(test::kStopFrame.data(), test::kStopFrame.size(), 1712 * kMs);
    ASSERT_FALSE(onTick.empty());
    EXPECT_EQ(onTick[0].kind, Kind::Write) << "no delay";
}

TEST(SimEngine, LatencyTimerComesOnTopOfTheWireTime)
{
    SSimOptions options;
    options.baudTiming = 115200;
    const std::vector<Frame> data = test::DataFrames(test::PseudoRandomBytes(256, 4), true);
    const struct {
        uint32_t latencyMs;
        uint64_t delayUs;
    } cases[] = {
        {0, 12605},   // 131 + 1 bytes at 115200: 12.6 ms
        {1, 13000},   // to the next millisecond
        {16, 16000},  // a whole period: the frame came on a tick
        {20, 20000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.latencyMs);
        options.latencyTimerMs = c.latencyMs;
        Host host(options);
        host.Link({0xA1});
        ASSERT_EQ(host.Answer(test::EraseFrame(0, 256)), Frame{0xF0});
        const SimActions actions = host.engine.Feed(data[0].data(), data[0].size(), 4000 * kMs);
        ASSERT_EQ(actions.size(), 2u);
        EXPECT_EQ(actions[0].kind, Kind::Delay);
        EXPECT_EQ(actions[0].delayUs, c.delayUs);
    }
}

// Two frames in one read: the second answer reaches the adapter after the
// first has been sent, and waits for the tick after that.
TEST(SimEngine, LatencyTimerTicksForAnswersInOneBatch)
{
    SSimOptions options;
    options.latencyTimerMs = 10;
    options.baudTiming = 11000;  // a millisecond a byte
    Host host(options);
    host.Link({0xA1});
    Frame both = test::EraseFrame(0, 8);
    const Frame stop = test::kStopFrame;
    both.insert(both.end(), stop.begin(), stop.end());
    const SimActions actions = host.engine.Feed(both.data(), both.size(), 5000 * kMs);
    std::vector<uint64_t> writtenAt;
    uint64_t at = 5000 * kMs;
    for (const SSimAction& a : actions) {
        if (a.kind == Kind::Delay) at += a.delayUs;
        if (a.kind == Kind::Write) writtenAt.push_back(at);
    }
    // Erase: 11 + 1 bytes, 12 ms, to the tick at 20 ms. Stop: 4 + 1 bytes from there, to 30 ms.
    EXPECT_EQ(writtenAt, (std::vector<uint64_t>{5020 * kMs, 5030 * kMs}));
}

TEST(SimEngine, LatencyTimerHoldsLateAnswersToo)
{
    SSimOptions options;
    options.faults = Faults("1:late=105");
    options.latencyTimerMs = 16;
    Host host(options);
    host.now = 3200 * kMs - kMs;  // the hop comes on a tick
    EXPECT_TRUE(host.Answer(test::LinkHop({0xA1}, 1)).empty());
    EXPECT_EQ(host.engine.DeadlineUs(), 3200 * kMs + 112 * kMs);  // 105 ms to the seventh tick
}

TEST(SimEngine, WireTime)
{
    EXPECT_EQ(CSimEngine::WireTimeUs(0, 115200), 0u);
    EXPECT_EQ(CSimEngine::WireTimeUs(1, 0), 0u);
    EXPECT_EQ(CSimEngine::WireTimeUs(1, 11000), 1000u);
    EXPECT_EQ(CSimEngine::WireTimeUs(132, 115200), 12605u);  // 12604.2 rounded up
    EXPECT_EQ(CSimEngine::WireTimeUs(132, 460800), 3152u);  // 3151.04
}

TEST(SimFault, Parses)
{
    using A = SSimFault::Action;
    const struct {
        const char* text;
        uint32_t packet;
        bool fromThenOn;
        A action;
        uint32_t value;
    } cases[] = {
        {"3:code=2", 3, false, A::Code, 2},       {"1+:code=15", 1, true, A::Code, 15},
        {"2:byte=5a", 2, false, A::Byte, 0x5A},   {"7:silent", 7, false, A::Silent, 0},
        {"4+:twice", 4, true, A::Twice, 0},       {"9:noise=3", 9, false, A::Noise, 3},
        {"9:noise", 9, false, A::NoiseEndless, 0}, {"5:delay=250", 5, false, A::Delay, 250},
        {"12:vanish", 12, false, A::Vanish, 0},   {"1:late=250", 1, false, A::Late, 250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const auto fault = ParseSimFault(c.text, &error);
        ASSERT_TRUE(fault) << error;
        EXPECT_EQ(fault->packet, c.packet);
        EXPECT_EQ(fault->fromThenOn, c.fromThenOn);
        EXPECT_EQ(fault->action, c.action);
        EXPECT_EQ(fault->value, c.value);
        EXPECT_EQ(ParseSimFault(FormatSimFault(*fault), nullptr)->value, c.value);
        EXPECT_EQ(ParseSimFault(FormatSimFault(*fault), nullptr)->action, c.action);
    }
}

TEST(SimFault, RefusesMalformedText)
{
    for (const char* text : {"", "silent", "0:silent", "x:silent", "3", "3:", "3:loud", "3:code", "3:code=16",
                             "3:code=-1", "3:byte=5", "3:byte=GG", "3:byte=123", "3:silent=1", "3:noise=0",
                             "3:delay=", "3:delay=1e3", "3:late", "3:late=3600001", "+:silent", "3++:silent", "3: silent"}) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(ParseSimFault(text, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(SimFault, ParsesLists)
{
    std::string error;
    EXPECT_TRUE(ParseSimFaultList("", &error)->empty());
    EXPECT_TRUE(ParseSimFaultList("-", &error)->empty());
    const auto faults = ParseSimFaultList("1:silent,4+:delay=20", &error);
    ASSERT_TRUE(faults) << error;
    ASSERT_EQ(faults->size(), 2u);
    EXPECT_EQ((*faults)[1].packet, 4u);
    EXPECT_TRUE((*faults)[1].fromThenOn);
    EXPECT_FALSE(ParseSimFaultList("1:silent,", &error));
    EXPECT_FALSE(ParseSimFaultList("1:silent,,2:twice", &error));
    EXPECT_NE(error.find("fault"), std::string::npos);
}

}  // namespace
}  // namespace vantix
