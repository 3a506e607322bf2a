// The packet exchange, the link and whole update runs against a device that
// the test plays by hand on the far end of a line (natively a pseudo-terminal
// of its own, under Wine the serial peer daemon's). The host runs on a thread
// of its own; the test reads each frame it sends and answers it, byte by byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <ostream>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <thread>
#include <vector>

#include "image/fw_cipher.h"
#include "protocol/frame.h"
#include "protocol/packet_exchange.h"
#include "protocol/port_bytes.h"
#include "protocol/reset_sequence.h"
#include "protocol/update_run.h"
#include "support/image_builder.h"
#include "support/pty_peer.h"
#include "support/recording_output.h"
#include "support/temp_dir.h"
#include "support/time_bounds.h"

namespace vantix {

void PrintTo(AckSource source, std::ostream* out)
{
    static const char* const names[] = {"Device", "Damaged", "NoAnswer", "Stopped", "PortLost", "OutOfStep"};
    *out << names[static_cast<int>(source)];
}

namespace {

using test::Bytes;
using Clock = std::chrono::steady_clock;
using EventType = CRecordingOutput::EventType;

// Reads of an answered exchange wait this long: far beyond how late a
// hand-played answer comes, so an answer never lands between a read that
// gave up and the purge behind it, and the link never resends on its own.
constexpr uint32_t kAnswerReadMs = 300;
constexpr uint32_t kLinkAnswerReadMs = 1000;
// Silence is what some cases are about: short reads keep it cheap.
constexpr uint32_t kQuietReadMs = 40;
constexpr uint32_t kQuietAttempts = 5;
constexpr uint32_t kLateAnswerGraceMs = 100;
// How long the device waits for a frame the host is to send.
constexpr int kFrameWaitMs = 5000;
// Once the host has returned, whatever it wrote is already on the line.
constexpr int kNoMoreMs = 100;

const Bytes kPreamble(kDefaultLinkPreamble.begin(), kDefaultLinkPreamble.end());
const Bytes kStopFrame = {0x04, 0xFA, 0x01, 0xFF};

const std::string kBadCharText = "Allow char '0~9' 'a~f' 'A~F' ' '!\nA space between two characters.";

using test::kClosePauseMs;
using test::kOpenTimeouts;
using test::kTestLine;
using test::MsSince;
using test::kReadMultiplierMs;
using test::WriteTimeOutMs;
// A run stacks several waits and threads: a little more slack than one wait.
long long AtMostMs(long long timeOutsMs) { return test::AtMostMs(timeOutsMs, 700); }

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes Repeat(const Bytes& bytes, size_t times)
{
    Bytes all;
    for (size_t i = 0; i < times; ++i) all.insert(all.end(), bytes.begin(), bytes.end());
    return all;
}

// A frame as the boot loader checks it: command, XOR check, length, payload.
Bytes Frame(uint8_t command, const Bytes& payload)
{
    uint8_t check = command ^ static_cast<uint8_t>(payload.size());
    for (uint8_t b : payload) check ^= b;
    return Concat({{command, check, static_cast<uint8_t>(payload.size())}, payload});
}

// What the wire carries for one link packet: the preamble, then the packet.
Bytes LinkSend(const Bytes& portBytes, const Bytes& preamble = kPreamble)
{
    return Concat({preamble, Frame(0x01, portBytes)});
}

// The data frames of an image: 128-byte blocks in file order, each encrypted
// on its own when the file is plain.
std::vector<Bytes> DataFrames(const Bytes& image, bool encrypt, const FwKey& key = g_fwKey)
{
    std::vector<Bytes> frames;
    for (size_t offset = 0; offset < image.size(); offset += 128) {
        Bytes block(image.begin() + static_cast<std::ptrdiff_t>(offset),
                    image.begin() + static_cast<std::ptrdiff_t>(std::min(image.size(), offset + 128)));
        if (encrypt) EncryptFwBlock(block.data(), block.size(), key);
        frames.push_back(Frame(0x03, block));
    }
    return frames;
}

Bytes EraseFrame(uint32_t address, uint32_t size)
{
    Bytes payload;
    for (uint32_t value : {address, size})
        for (int i = 0; i < 4; ++i) payload.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return Frame(0x02, payload);
}

// A plain application image of 300 bytes: three data packets, 128, 128 and 44.
Bytes McuImage300() { return test::McuImage({.length = 300, .endOffset = 0xA000, .fillerAfter = 0}); }
constexpr uint32_t kMcu300Address = 0xA000 - 300;

std::vector<uint32_t> EventValues(const CRecordingOutput& out, EventType type)
{
    std::vector<uint32_t> values;
    for (const auto& e : out.Events())
        if (e.type == type) values.push_back(e.value);
    return values;
}

// Text shaped like `shape` at `at`, '#' standing for any digit.
bool HasShape(const std::string& text, size_t at, std::string_view shape)
{
    if (at + shape.size() > text.size()) return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[at + i]);
        if (shape[i] == '#' ? !std::isdigit(c) : c != static_cast<unsigned char>(shape[i])) return false;
    }
    return true;
}

// The run numbers of the headers ("\r\n[NN] : " and the time stamp) in a log,
// in order; -1 for a header whose time stamp is malformed.
std::vector<int> RunNumbers(const std::string& log)
{
    std::vector<int> numbers;
    for (size_t at = log.find("\r\n["); at != std::string::npos; at = log.find("\r\n[", at + 1)) {
        size_t end = at + 3;
        while (end < log.size() && std::isdigit(static_cast<unsigned char>(log[end]))) ++end;
        if (end - (at + 3) < 2 || log.compare(end, 4, "] : ") != 0) continue;
        const bool stamped = HasShape(log, end + 4, "####-##-## ##:##:##\r\n");
        numbers.push_back(stamped ? std::stoi(log.substr(at + 3, end - at - 3)) : -1);
    }
    return numbers;
}

// The "Spend time : N ms\r\n" line and its N; empty and -1 when there is none.
std::pair<std::string, long long> SpendTime(const std::string& log)
{
    static const std::string head = "Spend time : ";
    const size_t at = log.find(head);
    if (at == std::string::npos) return {"", -1};
    size_t end = at + head.size();
    while (end < log.size() && std::isdigit(static_cast<unsigned char>(log[end]))) ++end;
    if (end == at + head.size() || log.compare(end, 5, " ms\r\n") != 0) return {"", -1};
    return {log.substr(at, end + 5 - at), std::stoll(log.substr(at + head.size(), end - at - head.size()))};
}

class Exchange : public testing::Test {
protected:
    void SetUp() override
    {
        m_peer = test::MakePtyPeer();
        ASSERT_EQ(m_com.OpenPort(m_peer->DevicePath(), kTestLine), 1);
        SetReadConstant(kAnswerReadMs);
        // The device here answers late only where a test says so: the wait
        // for the answers of a resent packet need not be long.
        exchange.Timing() = {kLinkAnswerReadMs, kAnswerReadMs, kLateAnswerGraceMs};
        exchange.Begin();
        m_running = true;
    }

    void TearDown() override
    {
        m_running = false;
        if (m_host.valid()) m_host.wait();
    }

    // The link handshake over the bytes of a PORT text.
    SAck Link(const std::string& portText)
    {
        uint8_t bytes[kMaxLinkBytes] = {};
        const size_t count = ParsePortBytes(portText, false, [](const char*) {}, bytes);
        EXPECT_NE(count, 0u) << portText;
        exchange.SetReportContext(bytes[0], true, 0);
        return exchange.Link(bytes, count).ack;
    }

    void SetReadConstant(uint32_t ms)
    {
        SCommTimeouts timeouts;
        ASSERT_TRUE(m_com.GetTimeouts(timeouts));
        timeouts.readTotalConstantMs = ms;
        ASSERT_TRUE(m_com.SetTimeouts(timeouts));
    }

    SCommTimeouts Timeouts() const
    {
        SCommTimeouts timeouts;
        EXPECT_TRUE(m_com.GetTimeouts(timeouts));
        return timeouts;
    }

    // The host side runs on a thread of its own while the test plays the device.
    void Host(std::function<SAck()> operation) { m_host = std::async(std::launch::async, std::move(operation)); }
    bool HostReturnsWithin(int ms) { return m_host.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready; }
    // The host's result; a host still busy after timeoutMs is stopped and the test fails.
    SAck HostResult(int timeoutMs = 20000)
    {
        if (!HostReturnsWithin(timeoutMs)) {
            ADD_FAILURE() << "the host did not return within " << timeoutMs << " ms";
            m_running = false;
        }
        return m_host.get();
    }

    Bytes Take(size_t n, int timeoutMs = kFrameWaitMs) { return m_peer->Read(n, timeoutMs); }
    void Answer(const Bytes& bytes) { m_peer->Write(bytes); }
    void ExpectOnWire(const Bytes& bytes, const std::string& what) { EXPECT_EQ(Take(bytes.size()), bytes) << what; }
    void ExpectNothingMoreOnWire() { EXPECT_EQ(Take(4096, kNoMoreMs), Bytes{}) << "bytes after the host returned"; }

    // The log from the first link announcement on: what follows the image loader's lines.
    std::string LogFromLink() const
    {
        const std::string log = out.LogText();
        const size_t at = log.find("Send link");
        return at == std::string::npos ? std::string{} : log.substr(at);
    }

    std::unique_ptr<test::IPtyPeer> m_peer;
    test::CTempDir m_dir;
    CRecordingOutput out;
    CRsCom m_com;
    std::atomic<bool> m_running{false};
    SSettings m_settings;
    CPacketExchange exchange{m_com, out, m_settings, m_running};
    std::future<SAck> m_host;
};

// ---- SendCmd ------------------------------------------------------------------

TEST_F(Exchange, SendCmdWritesTheFrameAsGivenAndTakesCodeZero)
{
    // The check byte is deliberately wrong: the caller owns the frame.
    const Bytes frame = {0x03, 0x00, 0x04, 0xDE, 0xAD, 0xBE, 0xEF};
    Host([&] { return exchange.SendCmd(frame.data(), frame.size(), 100); });
    ExpectOnWire(frame, "the frame");
    Answer({0xF0});
    const SAck ack = HostResult();
    EXPECT_TRUE(ack.Is(kAckOk));
    EXPECT_EQ(ack.source, AckSource::Device);
    EXPECT_EQ(out.LogText(), "");
    ExpectNothingMoreOnWire();
}

struct SExchangeCase {
    const char* name;
    std::vector<Bytes> answers;  // one per try, each try's frame read first; empty: silence
    uint8_t code;
    AckSource source;
    std::string log;
};

TEST_F(Exchange, SendCmdAnswersTriesAndResults)
{
    const Bytes frame = Frame(0x02, {0x00, 0x40, 0x00, 0x00, 0x2C, 0x01, 0x00, 0x00});
    const SExchangeCase cases[] = {
        {"F0 code 0", {{0xF0}}, 0x00, AckSource::Device, ""},
        {"5A valid code 10", {{0x5A}}, 0x0A, AckSource::Device, ""},
        {"E1 code 1", {{0xE1}}, 0x01, AckSource::Device, ""},
        {"78 code 8", {{0x78}}, 0x08, AckSource::Device, ""},
        {"55 damaged ends the try", {{0x55}, {0xF0}}, 0x00, AckSource::Device, ""},
        {"silence then F0", {{}, {0xF0}}, 0x00, AckSource::Device, ""},
        {"D2 then F0", {{0xD2}, {0xF0}}, 0x00, AckSource::Device, "."},
        {"D2 then silence", {{0xD2}, {}, {}}, 0x02, AckSource::Device, "."},
        {"D2 three times", {{0xD2}, {0xD2}, {0xD2}}, 0x02, AckSource::Device, "..."},
        {"silence", {{}, {}, {}}, kAckNone, AckSource::NoAnswer, ""},
        {"damaged on the third try", {{}, {}, {0x55}}, 0x55, AckSource::Damaged, ""},
        {"damaged 00 on the last try", {{0x55}, {0x55}, {0x00}}, 0x00, AckSource::Damaged, ""},
        {"damaged, then silence keeps it", {{0xD2}, {0x3F}, {}}, 0x3F, AckSource::Damaged, "."},
    };
    SetReadConstant(kQuietReadMs);
    for (const SExchangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        out.Clear();
        Host([&] { return exchange.SendCmd(frame.data(), frame.size(), kQuietAttempts); });
        for (const Bytes& answer : c.answers) {
            ExpectOnWire(frame, "a try's frame");
            if (!answer.empty()) Answer(answer);
        }
        const SAck ack = HostResult();
        EXPECT_EQ(ack.code, c.code);
        EXPECT_EQ(ack.source, c.source);
        EXPECT_EQ(out.LogText(), c.log);
        ExpectNothingMoreOnWire();
    }
}

TEST_F(Exchange, SendCmdPurgesASecondAnswerToOnePacket)
{
    const Bytes frame = Frame(0x03, {0x11});
    Host([&] { return exchange.SendCmd(frame.data(), frame.size(), 100); });
    ExpectOnWire(frame, "the frame");
    Answer({0xF0, 0xF0});
    EXPECT_TRUE(HostResult().Is(kAckOk));

    // Had the second F0 stayed, this packet would take it for its answer.
    SetReadConstant(kQuietReadMs);
    Host([&] { return exchange.SendCmd(frame.data(), frame.size(), 1); });
    const SAck ack = HostResult();
    EXPECT_EQ(ack.code, kAckNone);
    EXPECT_EQ(ack.source, AckSource::NoAnswer);
    EXPECT_EQ(Take(4096, kNoMoreMs), Repeat(frame, 3));
}

// The wire has no sequence numbers: after a packet that went out twice, the
// next one waits until the answer to the first try has come, or until that
// answer can no longer come.
TEST_F(Exchange, NextPacketWaitsForTheAnswerOfAResentOne)
{
    const Bytes first = Frame(0x03, {0x11});
    const Bytes second = Frame(0x03, {0x22});
    SetReadConstant(kQuietReadMs);
    constexpr uint32_t kShortGraceMs = 300;
    for (const bool lateAnswerComes : {true, false}) {
        SCOPED_TRACE(lateAnswerComes ? "the late answer comes" : "it never comes");
        // A long grace when the answer comes, so that only its arrival can
        // release the next packet; a short one when it never comes.
        exchange.Timing().lateAnswerGraceMs = lateAnswerComes ? 20000 : kShortGraceMs;
        Host([&] {
            const SAck firstAck = exchange.SendCmd(first.data(), first.size(), 1);
            if (!firstAck.Is(kAckOk)) return firstAck;
            return exchange.SendCmd(second.data(), second.size(), 100);
        });
        ExpectOnWire(first, "the first try");
        ExpectOnWire(first, "the second try, after a silent one");
        const auto resent = Clock::now();
        Answer({0xF0});
        if (lateAnswerComes) {
            EXPECT_EQ(Take(second.size(), 400), Bytes{}) << "sent while the first try's answer was on its way";
            Answer({0xF0});  // the first try's, late
            ExpectOnWire(second, "the next packet, once the answer is in");
        } else {
            ExpectOnWire(second, "the next packet, once the answer can no longer come");
            // The first try's read wait (3 + 40 ms) and the grace, from the resend.
            EXPECT_GE(MsSince(resent), kShortGraceMs);
        }
        Answer({0xA5});
        const SAck ack = HostResult();
        EXPECT_TRUE(ack.Is(5)) << "the second packet's own answer";
    }
}

TEST_F(Exchange, APacketAnsweredOncePerTryCostsNoWait)
{
    const Bytes first = Frame(0x03, {0x11});
    const Bytes second = Frame(0x03, {0x22});
    exchange.Timing().lateAnswerGraceMs = 20000;
    Host([&] {
        const SAck firstAck = exchange.SendCmd(first.data(), first.size(), 100);
        if (!firstAck.Is(kAckOk)) return firstAck;
        return exchange.SendCmd(second.data(), second.size(), 100);
    });
    ExpectOnWire(first, "the first try");
    Answer({0xD2});
    ExpectOnWire(first, "the try after the check error");
    Answer({0xF0});
    // Every try has had its answer: nothing is on its way, no reason to wait.
    ExpectOnWire(second, "the next packet");
    Answer({0xF0});
    EXPECT_TRUE(HostResult(5000).Is(kAckOk));
    EXPECT_EQ(out.LogText(), ".");
}

TEST_F(Exchange, WhatArrivedBeforeAFrameIsNeverItsAnswer)
{
    const Bytes first = Frame(0x03, {0x11});
    const Bytes second = Frame(0x03, {0x22});
    SetReadConstant(kQuietReadMs);
    exchange.Timing().lateAnswerGraceMs = 20000;
    std::promise<void> firstDone;
    Host([&] {
        const SAck firstAck = exchange.SendCmd(first.data(), first.size(), 1);
        firstDone.set_value();
        if (!firstAck.Is(kAckOk)) return firstAck;
        return exchange.SendCmd(second.data(), second.size(), 100);
    });
    ExpectOnWire(first, "the first try");
    ExpectOnWire(first, "the second try, after a silent one");
    Answer({0xF0});
    firstDone.get_future().wait();
    // The first try's answer comes late and twice in one burst: the host,
    // waiting for that one answer, reads the first byte, and the second
    // is there, unread, when the next packet goes out.
    Answer({0xF0, 0xF0});
    ExpectOnWire(second, "the next packet");
    Answer({0xA5});
    EXPECT_TRUE(HostResult().Is(5)) << "an earlier byte taken for the answer";
}

// Reads that give up at once, back to back, as a slow line's reads do at
// every time-out: the answer lands between two of them, and it must be read,
// not thrown away with the purge that follows a read.
TEST_F(Exchange, AnAnswerLandingJustAfterAReadTimedOutIsKept)
{
    const Bytes frame = Frame(0x03, {0x5A});
    SCommTimeouts immediate = Timeouts();
    immediate.readIntervalMs = 0xFFFFFFFF;  // with no total time-out: return at once
    immediate.readTotalMultiplierMs = 0;
    immediate.readTotalConstantMs = 0;
    ASSERT_TRUE(m_com.SetTimeouts(immediate));
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // A lost answer ends the try after these reads, and the packet goes out again.
        Host([&] { return exchange.SendCmd(frame.data(), frame.size(), 200000); });
        ExpectOnWire(frame, "the frame");
        Answer({0xF0});
        const SAck ack = HostResult();
        EXPECT_TRUE(ack.Is(kAckOk)) << "the answer was lost";
        ExpectNothingMoreOnWire();
        if (HasFailure()) break;
    }
}

TEST_F(Exchange, SendCmdWithoutReadAttemptsWritesThreeTimesAndGivesEight)
{
    const Bytes frame = Frame(0x04, {0xFF});
    ASSERT_EQ(frame, kStopFrame);
    // Three writes that the line takes at once, and no read: a read far
    // longer than that bound would overrun it.
    const long long boundMs = AtMostMs(0);
    SetReadConstant(static_cast<uint32_t>(2 * boundMs));
    const auto start = Clock::now();
    const SAck ack = exchange.SendCmd(frame.data(), frame.size(), 0);
    EXPECT_LT(MsSince(start), boundMs) << "a read was waited for";
    EXPECT_EQ(ack.code, kAckNone);
    EXPECT_EQ(ack.source, AckSource::NoAnswer);
    EXPECT_EQ(Take(3 * frame.size()), Repeat(frame, 3));
    ExpectNothingMoreOnWire();
}

TEST_F(Exchange, SendCmdEndsOnAStopRequest)
{
    const Bytes frame = Frame(0x03, {0x01, 0x02});

    // Before the first write: nothing goes out.
    m_running = false;
    SAck ack = exchange.SendCmd(frame.data(), frame.size(), 100);
    EXPECT_EQ(ack.code, kAckNone);
    EXPECT_EQ(ack.source, AckSource::Stopped);
    EXPECT_EQ(out.LogText(), "Stop !\r\n");
    ExpectNothingMoreOnWire();

    // During the wait: within one read time-out, not after 100 of them.
    out.Clear();
    m_running = true;
    Host([&] { return exchange.SendCmd(frame.data(), frame.size(), 100); });
    ExpectOnWire(frame, "the frame");
    const auto stopAt = Clock::now();
    m_running = false;
    ack = HostResult();
    EXPECT_LT(MsSince(stopAt), AtMostMs(kAnswerReadMs + kReadMultiplierMs));
    EXPECT_EQ(ack.code, kAckNone);
    EXPECT_EQ(ack.source, AckSource::Stopped);
    EXPECT_EQ(out.LogText(), "Stop !\r\n");
    ExpectNothingMoreOnWire();
}

TEST_F(Exchange, SendCmdToAVanishedLineSaysSoOnceAndEnds)
{
    const Bytes frame = Frame(0x03, Bytes(128, 0x5A));
    m_peer->Vanish();
    const auto start = Clock::now();
    const SAck ack = exchange.SendCmd(frame.data(), frame.size(), 100);
    // One write, bounded by its time-out, instead of three tries of 100 reads.
    EXPECT_LT(MsSince(start), AtMostMs(WriteTimeOutMs(frame.size())));
    EXPECT_EQ(ack.code, kAckNone);
    EXPECT_EQ(ack.source, AckSource::PortLost);
    EXPECT_FALSE(ack.Is(kAckNone));
    EXPECT_EQ(out.LogText(), "write COM fail !\r\n");
}

// ---- ReportAck ----------------------------------------------------------------

// The report texts as the operator reads them, by code.
const char* const kTypeText[16] = {"",     "tag ;", "crc ;", "len ;", "val ;", "port ;", "unknown ack;", "unknown ack;",
                                   "",     "",      "",      "",      "",      "",       "",             ""};
const char* const kMcuText[16] = {"", "", "", "", "", "", "", "", "", "bin start ;", "mcu code ;",
                                  "app start ;", "file size ;", "eras ;", "program ;", "write add ;"};

struct STargetCase {
    uint8_t portByte;
    const char* targetText;  // nullptr: the MCU texts by code
};

// The code report alone: an exchange on no port, for an image of 1,000
// bytes (a progress range of 7).
struct CReportFixture {
    explicit CReportFixture(uint8_t portByte, bool debugMode = true)
    {
        exchange.SetReportContext(portByte, debugMode, ProgressUnits(1000));
    }
    CRecordingOutput out;
    CRsCom com;
    std::atomic<bool> running{true};
    SSettings settings;
    CPacketExchange exchange{com, out, settings, running};
};

TEST(ReportAck, ReportsEveryCodeForEveryTargetKind)
{
    const STargetCase targets[] = {
        {0xA1, nullptr}, {0xA0, nullptr}, {0xC0, "port cpld ;"}, {0xD3, "port debug ;"}, {0xE1, "port eep ;"},
        {0xF1, "port flash ;"}, {0x01, "port unknown ;"}, {0x95, "port unknown ;"}, {0xB1, "port unknown ;"},
    };
    for (const STargetCase& target : targets) {
        for (uint8_t code = 0; code < 16; ++code) {
            SCOPED_TRACE(testing::Message() << "port byte " << std::hex << int{target.portByte} << ", code "
                                            << std::dec << int{code});
            CReportFixture f(target.portByte);
            CRecordingOutput& out = f.out;
            out.ProgressRange(7);
            out.ProgressStep();
            out.ProgressStep();
            f.exchange.ReportAck({code, AckSource::Device});
            if (code == 0 || code == 8) {
                EXPECT_EQ(out.LogText(), "");
                EXPECT_EQ(out.Progress().position, 7u);
                continue;
            }
            char head[32];
            std::snprintf(head, sizeof head, "code : %02X  Type : ", code);
            const std::string expected = std::string(head) + kTypeText[code] +
                                         (target.targetText ? target.targetText : kMcuText[code]) + "\r\n";
            EXPECT_EQ(out.LogText(), expected);
            EXPECT_EQ(out.Progress().position, 0u);
        }
    }
}

TEST(ReportAck, PiecesFollowEachOtherOnOneLine)
{
    const struct {
        uint8_t portByte;
        SAck ack;
        std::vector<std::string> pieces;
    } cases[] = {
        {0xF1, {3, AckSource::Device}, {"code : 03  Type : ", "len ;", "port flash ;", "\r\n"}},
        {0xA1, {13, AckSource::Device}, {"code : 0D  Type : ", "eras ;", "\r\n"}},
        {0xA1, {2, AckSource::Device}, {"code : 02  Type : ", "crc ;", "\r\n"}},
    };
    for (const auto& c : cases) {
        CReportFixture f(c.portByte);
        CRecordingOutput& out = f.out;
        f.exchange.ReportAck(c.ack);
        std::vector<std::string> pieces;
        for (const auto& e : out.Events())
            if (e.type == EventType::Log) pieces.push_back(e.text);
        EXPECT_EQ(pieces, c.pieces);
    }
}

TEST(ReportAck, DamagedBytesAreReportedAsReceived)
{
    const struct {
        uint8_t portByte;
        uint8_t byte;
        std::string text;
    } cases[] = {
        {0xA1, 0x00, "code : 00  Type : \r\n"},
        {0xA1, 0x08, "code : 08  Type : \r\n"},
        {0xA1, 0x55, "code : 55  Type : \r\n"},
        {0xC0, 0x00, "code : 00  Type : port cpld ;\r\n"},
        {0xE1, 0x55, "code : 55  Type : port eep ;\r\n"},
    };
    for (const auto& c : cases) {
        CReportFixture f(c.portByte);
        CRecordingOutput& out = f.out;
        out.ProgressRange(7);
        out.ProgressStep();
        f.exchange.ReportAck({c.byte, AckSource::Damaged});
        EXPECT_EQ(out.LogText(), c.text);
        EXPECT_EQ(out.Progress().position, 0u) << c.text;
    }
}

TEST(ReportAck, NoAnswerStopAndLostPortShowOnlyTheFullBar)
{
    for (AckSource source : {AckSource::NoAnswer, AckSource::Stopped, AckSource::PortLost}) {
        CReportFixture f(0xA1);
        CRecordingOutput& out = f.out;
        out.ProgressRange(7);
        f.exchange.ReportAck({kAckNone, source});
        EXPECT_EQ(out.LogText(), "");
        EXPECT_EQ(out.Progress().position, 7u);
    }
}

TEST(ReportAck, DebugModeOffWritesNothingAndLeavesTheBar)
{
    const SAck acks[] = {{0, AckSource::Device},  {2, AckSource::Device},    {8, AckSource::Device},
                         {13, AckSource::Device}, {0x00, AckSource::Damaged}, {0x55, AckSource::Damaged},
                         {8, AckSource::Stopped}, {8, AckSource::NoAnswer}};
    for (const SAck& ack : acks) {
        CReportFixture f(0xA1, false);
        CRecordingOutput& out = f.out;
        out.ProgressRange(7);
        out.ProgressStep();
        out.ProgressStep();
        const size_t eventsBefore = out.Events().size();
        f.exchange.ReportAck(ack);
        EXPECT_EQ(out.Events().size(), eventsBefore) << "code " << int{ack.code};
        EXPECT_EQ(out.Progress().position, 2u);
    }
}

// ---- LinkDevice ---------------------------------------------------------------

struct SLinkStep {
    Bytes expected;  // what the host sends
    Bytes answer;
};

struct SLinkCase {
    const char* name;
    std::string port;
    Bytes image;
    std::vector<SLinkStep> steps;
    std::string log;  // from the first announcement on
    uint8_t code;
};

TEST_F(Exchange, LinkDeviceScripts)
{
    const Bytes a1 = LinkSend({0xA1});
    const Bytes c0a1 = LinkSend({0xC0, 0xA1});
    const Bytes c0 = LinkSend({0xC0});
    // The worked examples, written out.
    ASSERT_EQ(a1, Concat({kPreamble, {0x01, 0xA1, 0x01, 0xA1}}));
    ASSERT_EQ(c0a1, Concat({kPreamble, {0x01, 0x62, 0x02, 0xC0, 0xA1}}));
    ASSERT_EQ(c0, Concat({kPreamble, {0x01, 0xC0, 0x01, 0xC0}}));

    const Bytes mcu = McuImage300();
    const Bytes cpld = test::CpldImage();
    const SLinkCase cases[] = {
        {"one hop", "A1", mcu, {{a1, {0xF0}}}, "Send link A1...Ack link ok !\r\n", 0},
        {"two hops",
         "C0 A1",
         cpld,
         {{c0a1, {0xF0}}, {c0, {0xF0}}},
         "Send link A1...Ack link ok !\r\nSend link C0...Ack link ok !\r\n",
         0},
        {"four check errors then ok",
         "A1",
         mcu,
         {{a1, {0xD2}}, {a1, {0xD2}}, {a1, {0xD2}}, {a1, {0xD2}}, {a1, {0xF0}}},
         "Send link A1.......Ack link ok !\r\n",
         0},
        {"five check errors",
         "A1",
         mcu,
         {{a1, {0xD2}}, {a1, {0xD2}}, {a1, {0xD2}}, {a1, {0xD2}}, {a1, {0xD2}}},
         "Send link A1.......Ack link err !\r\ncode : 02  Type : crc ;\r\n",
         2},
        {"check errors count over the whole link",
         "C0 A1",
         cpld,
         {{c0a1, {0xD2}}, {c0a1, {0xD2}}, {c0a1, {0xF0}}, {c0, {0xD2}}, {c0, {0xD2}}, {c0, {0xD2}}},
         "Send link A1.....Ack link ok !\r\nSend link C0.....Ack link err !\r\ncode : 02  Type : crc ;port cpld ;\r\n",
         2},
        {"a failing code",
         "A1",
         mcu,
         {{a1, {0xA5}}},
         "Send link A1...Ack link err !\r\ncode : 05  Type : port ;\r\n",
         5},
        {"a failing code of the second hop",
         "C0 A1",
         cpld,
         {{c0a1, {0xF0}}, {c0, {0x3C}}},
         "Send link A1...Ack link ok !\r\nSend link C0...Ack link err !\r\ncode : 0C  Type : port cpld ;\r\n",
         12},
    };
    for (const SLinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        out.Clear();
        m_running = true;
        Host([&] { return Link(c.port); });
        for (const SLinkStep& step : c.steps) {
            ExpectOnWire(step.expected, "a link packet behind its preamble");
            Answer(step.answer);
        }
        const SAck ack = HostResult();
        EXPECT_EQ(ack.code, c.code);
        EXPECT_EQ(ack.source, AckSource::Device);
        EXPECT_EQ(LogFromLink(), c.log);
        EXPECT_TRUE(out.Messages().empty());
        ExpectNothingMoreOnWire();
    }
}

TEST_F(Exchange, LinkDeviceResendsToASilentDeviceUntilStopped)
{
    constexpr uint32_t kLinkReadMs = 50;
    constexpr int kListenMs = 800;
    exchange.Timing().linkReadConstantMs = kLinkReadMs;
    Host([&] { return Link("A1"); });
    const Bytes heard = Take(1 << 16, kListenMs);
    const auto stopAt = Clock::now();
    m_running = false;
    const SAck ack = HostResult();
    EXPECT_LT(MsSince(stopAt), AtMostMs(kLinkReadMs + kReadMultiplierMs));
    EXPECT_EQ(ack.code, kAckNone);
    EXPECT_EQ(ack.source, AckSource::Stopped);

    // Heard: the same packet again and again, about once a read time-out.
    const Bytes packet = LinkSend({0xA1});
    const Bytes rest = Take(1 << 16, kNoMoreMs);
    const Bytes all = Concat({heard, rest});
    ASSERT_EQ(all.size() % packet.size(), 0u);
    const size_t sends = all.size() / packet.size();
    EXPECT_EQ(all, Repeat(packet, sends));
    const size_t heardSends = heard.size() / packet.size();
    EXPECT_GE(heardSends, 3u);
    EXPECT_LE(heardSends, static_cast<size_t>(kListenMs / kLinkReadMs + 2));  // a wait between sends, no busy loop
    // No log line per resend.
    EXPECT_EQ(LogFromLink(), "Send link A1...Stop link !\r\n");
}

TEST_F(Exchange, LinkDeviceEndsOnAStopWhileNoiseArrives)
{
    // The link sees the stop at the next byte of noise.
    constexpr int kNoiseGapMs = 10;
    constexpr int kStopAfterMs = 300;
    const long long boundMs = AtMostMs(kNoiseGapMs);
    // Reads so long that only the stop request can end the link here: the
    // noise never lets a read time out, and a read that did would overrun the bound.
    exchange.Timing().linkReadConstantMs = static_cast<uint32_t>(2 * boundMs);
    Host([&] { return Link("A1"); });
    ExpectOnWire(LinkSend({0xA1}), "the link packet");
    const auto start = Clock::now();
    Clock::time_point stopAt{};
    bool stopped = false;
    long long endedAfterStopMs = -1;
    while (MsSince(start) < kStopAfterMs + 2 * boundMs) {
        Answer({0x55});
        std::this_thread::sleep_for(std::chrono::milliseconds(kNoiseGapMs));
        if (!stopped && MsSince(start) > kStopAfterMs) {
            m_running = false;
            stopAt = Clock::now();
            stopped = true;
        }
        if (stopped && HostReturnsWithin(0)) {
            endedAfterStopMs = MsSince(stopAt);
            break;
        }
    }
    ASSERT_GE(endedAfterStopMs, 0) << "the link went on reading noise after the stop request";
    EXPECT_LT(endedAfterStopMs, boundMs);
    const SAck ack = m_host.get();
    EXPECT_EQ(ack.code, 0x55);  // the last byte it stored
    EXPECT_EQ(ack.source, AckSource::Stopped);
    EXPECT_EQ(LogFromLink(), "Send link A1...Stop link !\r\n");
    // Damaged bytes keep the link waiting: the packet went out once.
    ExpectNothingMoreOnWire();
}

TEST_F(Exchange, LinkDeviceStoppedAfterTheFirstHopCountsAsLinked)
{

    out.onLog = [&](std::string_view piece) {
        if (piece == "Ack link ok !\r\n") m_running = false;
    };
    Host([&] { return Link("C0 A1"); });
    ExpectOnWire(LinkSend({0xC0, 0xA1}), "the first hop's packet");
    Answer({0xF0});
    const SAck ack = HostResult();
    EXPECT_TRUE(ack.Is(kAckOk));
    EXPECT_EQ(LogFromLink(), "Send link A1...Ack link ok !\r\nSend link C0...Stop link !\r\n");
    ExpectNothingMoreOnWire();
}

// An answer an earlier session left on its way (a run killed a moment ago)
// reaches the link first. Taken for the link's own, every later answer would
// be one packet off; the answer that follows gives it away.
struct SStrayStep {
    Bytes packet;                // what the host sends
    std::vector<Bytes> answers;  // the device's answers, a pause between them
    bool afresh = false;         // the first packet of a link begun again
    int gapMs = 30;              // the pause
};

struct SStrayCase {
    const char* name;
    std::string port;
    std::vector<SStrayStep> script;
    std::string log;
    AckSource source;
};

TEST_F(Exchange, LinkDeviceLinksAgainAfterAStrayAnswer)
{
    // Short link reads keep the listening after each link cheap.
    constexpr uint32_t kLinkReadMs = 150;
    exchange.Timing().linkReadConstantMs = kLinkReadMs;
    const Bytes a1 = LinkSend({0xA1});
    const Bytes c0a1 = LinkSend({0xC0, 0xA1});
    const Bytes c0 = LinkSend({0xC0});
    const Bytes ok = {0xF0};
    const std::string okLine = "Send link A1...Ack link ok !\r\n";
    const std::string again = "Stray answer, link again !\r\n";
    const SStrayCase cases[] = {
        {"a stray answer, then the real one", "A1", {{a1, {ok, ok}}, {a1, {ok}, true}}, okLine + again + okLine,
         AckSource::Device},
        // Two answers to one link packet: either one answers another
        // session's frame, or the device answered twice; no host can tell.
        {"two answers in one burst", "A1", {{a1, {{0xF0, 0xF0}}}, {a1, {ok}, true}}, okLine + again + okLine,
         AckSource::Device},
        {"a stray stop answer, then the real one", "A1", {{a1, {{0x78}, ok}}, {a1, {ok}, true}},
         "Send link A1..." + again + okLine, AckSource::Device},
        // A device answers what it was sent meanwhile right after the answer
        // it was busy with, byte after byte: read behind the stray, the real
        // answer must still count.
        {"a stray stop answer with the real one right behind it", "A1", {{a1, {{0x78, 0xF0}}}, {a1, {ok}, true}},
         "Send link A1..." + again + okLine, AckSource::Device},
        {"a device busy with a stop while the link went out three times",
         "A1",
         {{a1, {}}, {a1, {}}, {a1, {{0x78, 0xF0, 0xF0, 0xF0}}}, {a1, {ok}, true}},
         "Send link A1..." + again + okLine,
         AckSource::Device},
        // A device busy with an earlier session's frame: the link goes out
        // again, the earlier answer comes, and the answers to both links
        // come later than an answer's read time-out after it.
        {"a stray after a link sent again, the real answers late",
         "A1",
         {{a1, {}}, {a1, {ok, {0xF0, 0xF0}}, false, 200}, {a1, {ok}, true}},
         okLine + again + okLine,
         AckSource::Device},
        {"the stray taken for the first hop, the first hop's answer for the second",
         "C0 A1",
         {{c0a1, {ok}}, {c0, {ok, ok}}, {c0a1, {ok}, true}, {c0, {ok}}},
         okLine + "Send link C0...Ack link ok !\r\n" + again + okLine + "Send link C0...Ack link ok !\r\n",
         AckSource::Device},
        {"a second answer every time",
         "A1",
         {{a1, {ok, ok}}, {a1, {ok, ok}, true}, {a1, {ok, ok}, true}, {a1, {ok, ok}, true}},
         okLine + again + okLine + again + okLine + again + okLine + "Ack link err !\r\n",
         AckSource::OutOfStep},
    };
    for (const SStrayCase& c : cases) {
        SCOPED_TRACE(c.name);
        out.Clear();
        m_running = true;
        Host([&] { return Link(c.port); });
        auto lastAnswer = Clock::now();
        for (size_t i = 0; i < c.script.size(); ++i) {
            const SStrayStep& step = c.script[i];
            ExpectOnWire(step.packet, "link packet " + std::to_string(i + 1));
            // A link begun afresh waits for a quiet line first.
            if (step.afresh) {
                EXPECT_GE(MsSince(lastAnswer), kLinkReadMs);
            }
            for (size_t k = 0; k < step.answers.size(); ++k) {
                if (k > 0) std::this_thread::sleep_for(std::chrono::milliseconds(step.gapMs));
                Answer(step.answers[k]);
                lastAnswer = Clock::now();
            }
        }
        const SAck ack = HostResult();
        EXPECT_EQ(ack.source, c.source);
        EXPECT_EQ(ack.code, kAckOk);
        EXPECT_EQ(LogFromLink(), c.log);
        ExpectNothingMoreOnWire();
    }
}

// A run killed in its data stage and started again at once: the device's
// answer to the killed run's last packet comes a moment after the port has
// opened, and no board answers the new link (a line of boards takes a link
// in the middle of a run for an operator's pull, and the next board is not
// in place yet). Taken for the link's answer, the erase would go to a line
// with no linked board and wait there for minutes.
TEST_F(Exchange, LinkDeviceIsNotMadeByAnAnswerLeftOnAPortJustOpened)
{
    // The port was opened in SetUp; nothing has been read from it yet.
    Host([&] { return Link("A1"); });
    m_peer->Write({0xF0}, 30);
    ExpectOnWire(LinkSend({0xA1}), "the link packet");
    ExpectOnWire(LinkSend({0xA1}), "the link packet again: nothing answered it");
    Answer({0xF0});
    const SAck ack = HostResult();
    EXPECT_TRUE(ack.Is(kAckOk));
    EXPECT_EQ(LogFromLink(), "Send link A1...Ack link ok !\r\n");
}

// The line is quiet after the port opened, yet the device is busy with a
// killed run's frames, two of them queued: it answers the first while the
// new link packet waits, is busy with the second for a while, then answers
// it and, at last, the link. Its first answer came late for a device that
// was listening: the link listens until no answer to it can come, sees
// three answers to one packet, and links afresh.
TEST_F(Exchange, LinkDeviceOnALineJustDrainedListensLongAfterALateAnswer)
{
    exchange.Timing().linkReadConstantMs = 150;
    exchange.Timing().lateAnswerGraceMs = 1000;
    Host([&] { return Link("A1"); });
    ExpectOnWire(LinkSend({0xA1}), "the link packet, once the line has been quiet");
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    Answer({0xF0});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Answer({0xF0, 0xF0});
    ExpectOnWire(LinkSend({0xA1}), "the link begun afresh");
    Answer({0xF0});
    const SAck ack = HostResult();
    EXPECT_TRUE(ack.Is(kAckOk));
    EXPECT_EQ(LogFromLink(), "Send link A1...Ack link ok !\r\nStray answer, link again !\r\nSend link A1...Ack link ok !\r\n");
}

TEST_F(Exchange, LinkDeviceReadsFastDuringTheLinkAndSlowAfterIt)
{
    ASSERT_TRUE(m_com.SetTimeouts(kOpenTimeouts));
    exchange.Timing() = SRunTiming{};  // the real 100 ms and 500 ms
    for (uint8_t answer : {uint8_t{0xF0}, uint8_t{0xA5}}) {
        SCOPED_TRACE(testing::Message() << "answer " << std::hex << int{answer});
        ASSERT_TRUE(m_com.SetTimeouts(kOpenTimeouts));
        SCommTimeouts during{};
        out.onLog = [&](std::string_view piece) {
            if (piece.rfind("Send link", 0) == 0) m_com.GetTimeouts(during);
        };
        Host([&] { return Link("A1"); });
        ExpectOnWire(LinkSend({0xA1}), "the link packet");
        Answer({answer});
        HostResult();
        out.onLog = nullptr;
        EXPECT_EQ(during.readIntervalMs, 3u);
        EXPECT_EQ(during.readTotalMultiplierMs, 3u);
        EXPECT_EQ(during.readTotalConstantMs, 100u);
        EXPECT_EQ(during.writeTotalMultiplierMs, 3u);
        EXPECT_EQ(during.writeTotalConstantMs, 500u);
        const SCommTimeouts after = Timeouts();
        EXPECT_EQ(after.readIntervalMs, 3u);
        EXPECT_EQ(after.readTotalMultiplierMs, 3u);
        EXPECT_EQ(after.readTotalConstantMs, 500u);
        EXPECT_EQ(after.writeTotalMultiplierMs, 3u);
        EXPECT_EQ(after.writeTotalConstantMs, 500u);
        // A packet resent on a slow answer may still be on the line.
        Take(1 << 16, kNoMoreMs);
    }
}

TEST_F(Exchange, LinkDeviceOnAVanishedLineEndsAtOnce)
{
    // Natively the next read fails at once: a link read far longer than that
    // bound would overrun it. Under Wine the read waits its time-out and the
    // resend (the preamble, then the packet) finds the line gone.
    const Bytes packet = LinkSend({0xA1});
    long long boundMs = AtMostMs(0);
    if (test::RunningUnderWine()) {
        boundMs = AtMostMs(kLinkAnswerReadMs + kReadMultiplierMs + WriteTimeOutMs(kPreamble.size()) +
                           WriteTimeOutMs(packet.size() - kPreamble.size()));
    } else {
        exchange.Timing().linkReadConstantMs = static_cast<uint32_t>(2 * boundMs);
    }
    Host([&] { return Link("A1"); });
    ExpectOnWire(packet, "the link packet");
    const auto lostAt = Clock::now();
    m_peer->Vanish();
    const SAck ack = HostResult();
    EXPECT_LT(MsSince(lostAt), boundMs);
    EXPECT_EQ(ack.source, AckSource::PortLost);
    EXPECT_FALSE(ack.Is(kAckOk));
    EXPECT_EQ(LogFromLink(), "Send link A1...write COM fail !\r\n");
    // The read that found the line gone traces it, in the system's words and with their gloss.
    if (!test::RunningUnderWine()) {
        const std::vector<std::string> traces = out.GlossedTraces();
        EXPECT_NE(std::find(traces.begin(), traces.end(), "读串口失败1! (reading the serial port failed)"), traces.end())
            << testing::PrintToString(traces);
    }
}

// ---- Whole runs ---------------------------------------------------------------

class WholeRun : public Exchange {
protected:
    void SetUp() override
    {
        Exchange::SetUp();
        m_com.ClosePort();  // the line is the run's
        ASSERT_EQ(run.Port().OpenPort(m_peer->DevicePath(), kTestLine), 1);
        m_choices.portText = "A1";
        m_choices.path = m_dir.Write("image.bin", m_image);
        m_choices.timing = {kLinkAnswerReadMs, kAnswerReadMs, kLateAnswerGraceMs};
        run.OnRunEnd([this] {
            ++m_runEnds;
            m_portOpenAtRunEnd = run.Port().IsOpen();
            m_runningAtRunEnd = run.Running();
        });
    }

    void TearDown() override
    {
        Exchange::TearDown();
        run.RequestStop();
        run.WaitForRun();
    }

    // Waits for the run's worker; false (and the run stopped) when it outlives timeoutMs.
    bool RunEndsWithin(int timeoutMs)
    {
        const auto start = Clock::now();
        while (run.IsRunActive()) {
            if (MsSince(start) > timeoutMs) {
                run.RequestStop();
                run.WaitForRun();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        run.WaitForRun();
        return true;
    }

    // The device's link and erase: what an image needs before its data.
    void PlayLinkAndErase(uint8_t portByte, uint32_t address, uint32_t size)
    {
        ExpectOnWire(LinkSend({portByte}), "the link packet");
        Answer({0xF0});
        ExpectOnWire(EraseFrame(address, size), "the erase packet");
        Answer({0xF0});
    }

    // The device up to the stop packet, which it leaves unanswered.
    void PlayUntilStopPacket()
    {
        ExpectOnWire(LinkSend({0xA1}), "the link packet");
        Answer({0xF0});
        ExpectOnWire(EraseFrame(kMcu300Address, 300), "the erase packet");
        Answer({0xF0});
        for (const Bytes& frame : DataFrames(m_image, true)) {
            ExpectOnWire(frame, "a data packet");
            Answer({0xF0});
        }
        ExpectOnWire(kStopFrame, "the stop packet");
    }

    static std::string Tail(const std::string& text, const std::string& from)
    {
        const size_t at = text.find(from);
        return at == std::string::npos ? std::string{} : text.substr(at);
    }

    const Bytes m_image = McuImage300();
    CUpdateRun run{out};
    SRunChoices m_choices;
    int m_runEnds = 0;
    bool m_portOpenAtRunEnd = false;
    bool m_runningAtRunEnd = true;
};

// A port just opened, where a killed run's last answer comes a moment later:
// the line is let go quiet before the reset steps, not between them and the
// link, since a boot loader may wait for its link only briefly after a reset.
TEST_F(WholeRun, TheLineGoesQuietBeforeTheResetAndTheLinkFollowsIt)
{
    std::mutex lock;
    std::vector<std::string> order;
    auto note = [&](std::string what) {
        std::lock_guard<std::mutex> hold(lock);
        order.push_back(std::move(what));
    };
    run.DriveLinesWith([&](ControlLine, bool asserted) {
        note(asserted ? "dtr=1" : "dtr=0");
        return true;
    });
    run.Port().SetWireTap([&](bool sent, const uint8_t*, size_t) { note(sent ? ">" : "<"); });
    std::string error;
    const std::optional<SResetSequence> reset = ParseResetSequence("dtr=1,wait=20,dtr=0", &error);
    ASSERT_TRUE(reset) << error;
    m_choices.reset = *reset;
    ASSERT_TRUE(run.StartRun(m_choices));
    m_peer->Write({0xF0}, 30);
    ExpectOnWire(LinkSend({0xA1}), "the link packet");
    {
        std::lock_guard<std::mutex> hold(lock);
        EXPECT_EQ(order, (std::vector<std::string>{"<", "dtr=1", "dtr=0", ">", ">"})) << "the stray, the reset, the link";
    }
    run.RequestStop();
    EXPECT_TRUE(RunEndsWithin(10000));
}

TEST_F(WholeRun, StopAnswered78Succeeds)
{
    ASSERT_EQ(EraseFrame(kMcu300Address, 300),
              (Bytes{0x02, 0x6D, 0x08, 0xD4, 0x9E, 0x00, 0x00, 0x2C, 0x01, 0x00, 0x00}));
    const auto start = Clock::now();
    ASSERT_TRUE(run.StartRun(m_choices));
    PlayUntilStopPacket();
    Answer({0x78});
    ASSERT_TRUE(RunEndsWithin(10000));
    const long long wallMs = MsSince(start);

    const std::string log = out.LogText();
    const std::vector<int> numbers = RunNumbers(log);
    ASSERT_EQ(numbers.size(), 1u) << log;
    EXPECT_GE(numbers[0], 1);
    EXPECT_EQ(log.rfind("\r\n[", 0), 0u) << "the header opens the log";
    EXPECT_EQ(log.find("File name : "), log.find("\r\n", 2) + 2) << "the loader's lines follow the time stamp";
    const auto [spentLine, spentMs] = SpendTime(log);
    ASSERT_GE(spentMs, 0) << log;
    EXPECT_LE(spentMs, wallMs);
    EXPECT_EQ(Tail(log, "Send link"),
              "Send link A1...Ack link ok !\r\n"
              "Send eras...\r\nAck eras ok !\r\n"
              "Send data...\r\nAck data ok !\r\n"
              "Send stop...\r\nAck stop ok !\r\n" +
                  spentLine + "### Succeed ! ###\r\n\r\n");
    // The time stamp comes without a post of its own: it shows with the next line.
    EXPECT_EQ(out.Events().at(1).type, EventType::Append);

    EXPECT_TRUE(run.Outcome().succeeded);
    EXPECT_EQ(run.Outcome().bytesSent, 300u);
    EXPECT_EQ(m_runEnds, 1);
    EXPECT_TRUE(m_portOpenAtRunEnd);
    EXPECT_FALSE(m_runningAtRunEnd);
    EXPECT_FALSE(run.Port().IsOpen());
    EXPECT_EQ(out.Traces().back(), "关闭串口");
    EXPECT_EQ(out.Progress().position, 2u);
}

TEST_F(WholeRun, HeadersCountTheRuns)
{
    // A refused PORT text: the header and at once the end, nothing sent.
    m_choices.portText = "";
    ASSERT_TRUE(run.StartRun(m_choices));
    ASSERT_TRUE(RunEndsWithin(5000));
    ASSERT_EQ(run.Port().OpenPort(m_peer->DevicePath(), kTestLine), 1);
    ASSERT_TRUE(run.StartRun(m_choices));
    ASSERT_TRUE(RunEndsWithin(5000));

    const std::string log = out.LogText();
    const std::vector<int> numbers = RunNumbers(log);
    ASSERT_EQ(numbers.size(), 2u) << log;
    EXPECT_EQ(numbers[1], numbers[0] + 1);
    // Each run: its header, the time stamp on the same line, at once the result.
    const std::string fail = "### Fail ! ###\r\n\r\n";
    size_t at = 0;
    for (int number : numbers) {
        char header[32];
        std::snprintf(header, sizeof header, "\r\n[%02d] : ", number);
        EXPECT_EQ(log.compare(at, std::strlen(header), header), 0) << log;
        at += std::strlen(header) + std::strlen("2024-01-31 23:59:59\r\n");
        EXPECT_EQ(log.compare(at, fail.size(), fail), 0) << log;
        at += fail.size();
    }
    EXPECT_EQ(at, log.size()) << log;
    EXPECT_TRUE(out.Messages().empty());
    EXPECT_EQ(m_runEnds, 2);
    EXPECT_TRUE(run.Outcome().refused);
    ExpectNothingMoreOnWire();
}

struct SStopCase {
    const char* name;
    Bytes answer;         // empty: the device stays silent
    bool stopRequest;     // the operator presses while the stop packet waits
    std::string tail;     // the log from "Send stop..." on
    bool succeeded;
};

TEST_F(WholeRun, OnlyARealCode8EndsTheUpdate)
{
    const SStopCase cases[] = {
        {"answered F0", {0xF0}, false, "Send stop...\r\nAck stop err !\r\n### Fail ! ###\r\n\r\n", false},
        {"answered E1", {0xE1}, false,
         "Send stop...\r\nAck stop err !\r\ncode : 01  Type : tag ;\r\n### Fail ! ###\r\n\r\n", false},
        {"silent", {}, false, "Send stop...\r\nAck stop err !\r\n### Fail ! ###\r\n\r\n", false},
        {"stop request", {}, true, "Send stop...\r\nStop !\r\nAck stop err !\r\n### Fail ! ###\r\n\r\n", false},
    };
    for (const SStopCase& c : cases) {
        SCOPED_TRACE(c.name);
        out.Clear();
        if (!run.Port().IsOpen()) {
            ASSERT_EQ(run.Port().OpenPort(m_peer->DevicePath(), kTestLine), 1);
        }
        // Silence on the stop packet costs 3 tries of 100 reads: keep them short.
        out.onLog = [&](std::string_view piece) {
            if (piece == "Send stop...\r\n" && c.answer.empty() && !c.stopRequest) {
                SCommTimeouts t;
                run.Port().GetTimeouts(t);
                t.readTotalConstantMs = 2;
                run.Port().SetTimeouts(t);
            }
        };
        ASSERT_TRUE(run.StartRun(m_choices));
        PlayUntilStopPacket();
        if (!c.answer.empty()) Answer(c.answer);
        if (c.stopRequest) run.RequestStop();
        ASSERT_TRUE(RunEndsWithin(20000));
        out.onLog = nullptr;
        EXPECT_EQ(Tail(out.LogText(), "Send stop"), c.tail);
        EXPECT_EQ(out.LogText().find("Spend time"), std::string::npos);
        EXPECT_EQ(run.Outcome().succeeded, c.succeeded);
        EXPECT_FALSE(run.Port().IsOpen());
        // A silent device hears the stop packet three times.
        const Bytes rest = Take(1 << 12, kNoMoreMs);
        EXPECT_EQ(rest, c.answer.empty() && !c.stopRequest ? Repeat(kStopFrame, 2) : Bytes{});
    }
}

TEST_F(WholeRun, AVanishedLineEndsTheRunAtOnce)
{
    // The device goes away once the link is acknowledged, before the erase
    // packet is written; the host's log hook holds it there meanwhile.
    std::mutex lock;
    std::condition_variable changed;
    bool linked = false, vanished = false;
    out.onLog = [&](std::string_view piece) {
        if (piece != "Ack link ok !\r\n") return;
        std::unique_lock<std::mutex> hold(lock);
        linked = true;
        changed.notify_all();
        changed.wait_for(hold, std::chrono::seconds(10), [&] { return vanished; });
    };
    ASSERT_TRUE(run.StartRun(m_choices));
    ExpectOnWire(LinkSend({0xA1}), "the link packet");
    Answer({0xF0});
    {
        std::unique_lock<std::mutex> hold(lock);
        ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(10), [&] { return linked; }));
    }
    m_peer->Vanish();
    const auto lostAt = Clock::now();
    {
        std::lock_guard<std::mutex> hold(lock);
        vanished = true;
    }
    changed.notify_all();
    ASSERT_TRUE(RunEndsWithin(10000));
    // One write of the erase packet, bounded by its time-out, and the port's close.
    EXPECT_LT(MsSince(lostAt), AtMostMs(WriteTimeOutMs(EraseFrame(kMcu300Address, 300).size()) + kClosePauseMs));
    EXPECT_EQ(Tail(out.LogText(), "Send eras"),
              "Send eras...\r\nwrite COM fail !\r\nAck eras err !\r\n### Fail ! ###\r\n\r\n");
    EXPECT_FALSE(run.Outcome().succeeded);
    EXPECT_FALSE(run.Port().IsOpen());
}

TEST_F(WholeRun, StartRunRefusesASecondRunWhileOneIsActive)
{
    m_choices.timing.linkReadConstantMs = 50;
    ASSERT_TRUE(run.StartRun(m_choices));
    ExpectOnWire(LinkSend({0xA1}), "the link packet");
    EXPECT_TRUE(run.IsRunActive());
    EXPECT_FALSE(run.StartRun(m_choices));
    run.RequestStop();
    ASSERT_TRUE(RunEndsWithin(5000));
    EXPECT_EQ(m_runEnds, 1);
    const std::string log = out.LogText();
    EXPECT_EQ(Tail(log, "Send link"), "Send link A1...Stop link !\r\n### Fail ! ###\r\n\r\n");
    EXPECT_EQ(log.find("\r\n["), log.rfind("\r\n[")) << "one header only";

    // Once it has ended, the next run starts.
    Take(1 << 16, kNoMoreMs);
    ASSERT_EQ(run.Port().OpenPort(m_peer->DevicePath(), kTestLine), 1);
    ASSERT_TRUE(run.StartRun(m_choices));
    ExpectOnWire(LinkSend({0xA1}), "the next run's link packet");
    run.RequestStop();
    ASSERT_TRUE(RunEndsWithin(5000));
    EXPECT_EQ(m_runEnds, 2);
}

TEST_F(WholeRun, DestroyingARunningRunStopsAndJoinsIt)
{
    run.Port().ClosePort();  // the line is the other run's now
    CRecordingOutput ownOut;
    auto own = std::make_unique<CUpdateRun>(ownOut);
    constexpr uint32_t kOwnLinkReadMs = 200;
    SRunChoices choices = m_choices;
    choices.timing = {kOwnLinkReadMs, kAnswerReadMs};
    ASSERT_EQ(own->Port().OpenPort(m_peer->DevicePath(), kTestLine), 1);
    ASSERT_TRUE(own->StartRun(choices));
    ExpectOnWire(LinkSend({0xA1}), "the link packet");
    const auto start = Clock::now();
    own.reset();
    // One link read, then the port's close with its pause.
    EXPECT_LT(MsSince(start), AtMostMs(kOwnLinkReadMs + kReadMultiplierMs + kClosePauseMs));
    const std::string log = ownOut.LogText();
    EXPECT_EQ(Tail(log, "Send link"), "Send link A1...Stop link !\r\n### Fail ! ###\r\n\r\n");
}

// A refused PORT text or image: the run ends before any byte goes out.
TEST_F(WholeRun, RefusalsSendNothing)
{
    const struct {
        std::string port;
        bool fileExists;
        std::vector<std::string> messages;
    } cases[] = {
        {"", true, {}},
        {"xyz", true, {kBadCharText}},
        {"A0", true, {"Err port."}},
        {"00 11 22 33 44 55 66 77 88 99 AA", true, {}},
        {"A1", false, {"Open file err !"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE('"' + c.port + '"');
        out.Clear();
        if (!run.Port().IsOpen()) {
            ASSERT_EQ(run.Port().OpenPort(m_peer->DevicePath(), kTestLine), 1);
        }
        m_choices.portText = c.port;
        m_choices.path = c.fileExists ? m_dir.Write("image.bin", McuImage300()) : m_dir.PathOf("missing.bin");
        ASSERT_TRUE(run.StartRun(m_choices));
        ASSERT_TRUE(RunEndsWithin(5000));
        const SRunOutcome outcome = run.Outcome();
        EXPECT_TRUE(outcome.refused);
        EXPECT_EQ(outcome.failure.code, kAckNone);
        EXPECT_EQ(out.Messages(), c.messages);
        EXPECT_EQ(LogFromLink(), "");
        ExpectNothingMoreOnWire();
    }
}

struct SImageCase {
    const char* name;
    uint8_t portByte;
    Bytes file;
    bool encrypted;       // what the loader finds
    bool encryptOnWire;   // the transfer encrypts each block
    std::vector<size_t> packetSizes;
};

TEST_F(WholeRun, TheBlocksGoOutInOrder)
{
    const Bytes plainMcu = McuImage300();
    const Bytes other129 = test::PseudoRandomBytes(129, 3);
    const Bytes other128 = test::PseudoRandomBytes(128, 4);
    const Bytes html = test::HtmlBundle();
    const SImageCase cases[] = {
        {"plain MCU image", 0xA1, plainMcu, false, true, {128, 128, 44}},
        {"encrypted MCU image", 0xA1, test::Encrypted(plainMcu), true, false, {128, 128, 44}},
        {"129 bytes", 0xB1, other129, false, true, {128, 1}},
        {"128 bytes", 0xB1, other128, false, true, {128}},
        {"HTML bundle", 0xF1, html, true, false, {}},
    };
    for (const SImageCase& c : cases) {
        SCOPED_TRACE(c.name);
        out.Clear();
        if (!run.Port().IsOpen()) {
            ASSERT_EQ(run.Port().OpenPort(m_peer->DevicePath(), kTestLine), 1);
        }
        char port[4];
        std::snprintf(port, sizeof port, "%02X", c.portByte);
        m_choices.portText = port;
        m_choices.path = m_dir.Write("image.bin", c.file);
        const std::vector<Bytes> frames = DataFrames(c.file, c.encryptOnWire);
        if (!c.packetSizes.empty()) {
            ASSERT_EQ(frames.size(), c.packetSizes.size());
            for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].size(), 3 + c.packetSizes[i]);
        }
        ASSERT_TRUE(run.StartRun(m_choices));
        PlayLinkAndErase(c.portByte, c.portByte == 0xA1 ? kMcu300Address : 0, static_cast<uint32_t>(c.file.size()));
        for (const Bytes& frame : frames) {
            ExpectOnWire(frame, "a data packet");
            Answer({0xF0});
        }
        ExpectOnWire(kStopFrame, "the stop packet");
        Answer({0x78});
        ASSERT_TRUE(RunEndsWithin(10000));
        EXPECT_TRUE(run.Outcome().succeeded);
        EXPECT_EQ(run.Outcome().image.encrypted, c.encrypted);
        EXPECT_EQ(Tail(out.LogText(), "Send data").rfind("Send data...\r\nAck data ok !\r\nSend stop", 0), 0u);
        EXPECT_EQ(EventValues(out, EventType::Step).size(), frames.size());
        ExpectNothingMoreOnWire();
    }
}

TEST_F(WholeRun, TheConfiguredKeyAndPreambleGoOut)
{
    // This run has its own key and preamble.
    run.Port().ClosePort();
    SSettings settings;
    settings.fwKey = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    settings.linkPreamble = {0x11, 0x22, 0x33, 0x44};
    ASSERT_NE(settings.fwKey, g_fwKey);
    CRecordingOutput ownOut;
    CUpdateRun own(ownOut, settings);
    ASSERT_EQ(own.Port().OpenPort(m_peer->DevicePath(), kTestLine), 1);
    const Bytes plain = McuImage300();
    m_choices.path = m_dir.Write("image.bin", plain);
    ASSERT_TRUE(own.StartRun(m_choices));
    ExpectOnWire(LinkSend({0xA1}, {0x11, 0x22, 0x33, 0x44}), "the link packet behind the configured preamble");
    Answer({0xF0});
    ExpectOnWire(EraseFrame(kMcu300Address, 300), "the erase packet");
    Answer({0xF0});
    for (const Bytes& frame : DataFrames(plain, true, settings.fwKey)) {
        ExpectOnWire(frame, "a data packet");
        Answer({0xF0});
    }
    ExpectOnWire(kStopFrame, "the stop packet");
    Answer({0x78});
    own.WaitForRun();
    EXPECT_TRUE(own.Outcome().succeeded) << ownOut.LogText();
    EXPECT_FALSE(own.Outcome().image.encrypted);
    ExpectNothingMoreOnWire();
}

// Packet 2's tries, as the device answers them: each try sends the same
// encrypted bytes, and the run goes on or fails as its last answer says.
struct SRetryCase {
    const char* name;
    std::vector<uint8_t> answers;  // one per try of packet 2
    bool succeeds;
    std::string logTail;           // from the data step on; the time spent as N
    size_t steps;                  // progress steps shown
    uint32_t progress;             // the bar's last position
};

void PrintTo(const SRetryCase& c, std::ostream* out) { *out << c.name; }

class WholeRunRetry : public WholeRun, public testing::WithParamInterface<SRetryCase> {};

TEST_P(WholeRunRetry, APacketGoesOutAgainWithTheSameBytes)
{
    const SRetryCase& c = GetParam();
    const std::vector<Bytes> frames = DataFrames(m_image, true);
    ASSERT_TRUE(run.StartRun(m_choices));
    PlayLinkAndErase(0xA1, kMcu300Address, 300);
    ExpectOnWire(frames[0], "packet 1");
    Answer({0xF0});
    for (uint8_t answer : c.answers) {
        ExpectOnWire(frames[1], "packet 2, a try, the same encrypted bytes");
        Answer({answer});
    }
    if (c.succeeds) {
        ExpectOnWire(frames[2], "packet 3");
        Answer({0xF0});
        ExpectOnWire(kStopFrame, "the stop packet");
        Answer({0x78});
    }
    ASSERT_TRUE(RunEndsWithin(10000));
    const SRunOutcome outcome = run.Outcome();
    EXPECT_EQ(outcome.succeeded, c.succeeds);
    if (!c.succeeds) {
        EXPECT_EQ(outcome.failure.code, c.answers.back());
        EXPECT_EQ(outcome.failure.source, AckSource::Damaged);
        EXPECT_EQ(outcome.failedPacket, 2u);
    }
    EXPECT_EQ(std::regex_replace(Tail(out.LogText(), "Send data"), std::regex("Spend time : [0-9]+ ms"),
                                 "Spend time : N ms"),
              c.logTail);
    EXPECT_EQ(EventValues(out, EventType::Step).size(), c.steps);
    EXPECT_EQ(out.Progress().position, c.progress);
    ExpectNothingMoreOnWire();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, WholeRunRetry,
    testing::Values(
        // A check error: the packet goes out again and the run goes on.
        SRetryCase{"CheckErrorThenSuccess", {0xD2, 0xF0}, true,
                   "Send data...\r\n.Ack data ok !\r\nSend stop...\r\nAck stop ok !\r\nSpend time : N ms\r\n"
                   "### Succeed ! ###\r\n\r\n",
                   3, 2},
        // A damaged zero on every try: the data fails with it.
        SRetryCase{"DamagedZeroOnEveryTry", {0x00, 0x00, 0x00}, false,
                   "Send data...\r\nAck data err !\r\ncode : 00  Type : \r\n### Fail ! ###\r\n\r\n", 1, 0}),
    [](const testing::TestParamInfo<SRetryCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vantix
