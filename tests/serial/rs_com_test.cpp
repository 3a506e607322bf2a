// CRsCom against a real line: a pseudo-terminal whose far end the test plays
// (natively its own, under Wine the serial peer daemon's).

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "serial/rs_com.h"
#include "support/peer_protocol.h"
#ifdef __linux__
#include <sys/stat.h>
#include <unistd.h>

#include "support/pty_master.h"
#endif
#include "support/pty_peer.h"
#include "support/recording_output.h"
#include "support/system_text.h"
#include "support/temp_dir.h"
#include "support/time_bounds.h"

namespace vantix {

void PrintTo(const SLineSettings& line, std::ostream* out) { *out << test::FormatLine(line); }

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

using test::AtMostMs;
using test::kOpenTimeouts;
using test::MsSince;
using test::kClosePauseMs;
using test::kReadMultiplierMs;
using test::WriteTimeOutMs;

std::array<uint32_t, 5> Fields(const SCommTimeouts& t)
{
    return {t.readIntervalMs, t.readTotalMultiplierMs, t.readTotalConstantMs, t.writeTotalMultiplierMs,
            t.writeTotalConstantMs};
}

Bytes Pattern(size_t count)
{
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

SLineSettings Line(int32_t baud, uint8_t dataBits, Parity parity, StopBits stopBits)
{
    SLineSettings line;
    line.baud = baud;
    line.dataBits = dataBits;
    line.parity = parity;
    line.stopBits = stopBits;
    return line;
}

// A port name as an operator might type it: blanks around it and one before
// its number ("COM20" becomes " \tCOM 20 \r\n").
std::string Spaced(const std::string& name)
{
    size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
    return " \t" + name.substr(0, digits) + " " + name.substr(digits) + " \r\n";
}

// ---- The portable parts, as tables -------------------------------------

TEST(CleanPortName, StripsWhiteSpaceAndDeletesInnerSpaces)
{
    const struct {
        const char* given;
        const char* cleaned;
    } cases[] = {
        {" COM 3 ", "COM3"},
        {"COM3", "COM3"},
        {"\t\n\v\f\r COM12 \r\n\t", "COM12"},
        {"C O M 1 2", "COM12"},
        {"COM\t3", "COM\t3"},  // inside, only spaces go
        {"", ""},
        {" \t\r\n ", ""},
        {" 串口 1 ", "串口1"},  // multibyte characters stay whole
        {"\xC2\xA0" "COM1", "\xC2\xA0" "COM1"},  // a no-break space is not white space here
        {" /dev/tty USB0 ", "/dev/ttyUSB0"},
    };
    for (const auto& c : cases) EXPECT_EQ(CleanPortName(c.given), c.cleaned) << '"' << c.given << '"';
}

TEST(SupportedBaud, KeepsTheNineRatesAndMakesEverythingElse115200)
{
    for (int32_t rate : {2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800})
        EXPECT_EQ(SupportedBaud(rate), rate);
    for (int32_t rate : {0, 1200, 14400, 921600, -9600, 2401, 1000000})
        EXPECT_EQ(SupportedBaud(rate), 115200) << rate;
}

TEST(LineSettingsFor, MapsTheSelectors)
{
    const struct {
        int16_t parity;
        int16_t byteSize;
        int32_t stopBits;
        SLineSettings line;
    } cases[] = {
        {0, 4, 2, Line(115200, 8, Parity::None, StopBits::Two)},  // what the dialog asks for
        {0, 9, 2, Line(115200, 8, Parity::None, StopBits::Two)},
        {0, -1, 2, Line(115200, 8, Parity::None, StopBits::Two)},
        {0, 0, 0, Line(115200, 4, Parity::None, StopBits::One)},
        {0, 1, 0, Line(115200, 5, Parity::None, StopBits::One)},
        {0, 2, 0, Line(115200, 6, Parity::None, StopBits::One)},
        {0, 3, 0, Line(115200, 7, Parity::None, StopBits::One)},
        {1, 4, 0, Line(115200, 8, Parity::Even, StopBits::One)},
        {2, 4, 0, Line(115200, 8, Parity::Mark, StopBits::One)},
        {3, 4, 0, Line(115200, 8, Parity::Odd, StopBits::One)},
        {4, 4, 0, Line(115200, 8, Parity::Space, StopBits::One)},
        {5, 4, 0, Line(115200, 8, Parity::None, StopBits::One)},
        {-1, 4, 0, Line(115200, 8, Parity::None, StopBits::One)},
        {0, 4, 1, Line(115200, 8, Parity::None, StopBits::OneAndHalf)},
        {0, 4, 7, Line(115200, 8, Parity::None, StopBits::One)},
        {0, 4, -2, Line(115200, 8, Parity::None, StopBits::One)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LineSettingsFor(115200, c.parity, c.byteSize, c.stopBits), c.line)
            << "selectors " << c.parity << ", " << c.byteSize << ", " << c.stopBits;
    EXPECT_EQ(LineSettingsFor(0, 0, 4, 2).baud, 115200);
    EXPECT_EQ(LineSettingsFor(460800, 0, 4, 2).baud, 460800);
}

// ---- The channel on a line ---------------------------------------------

class RsComTest : public testing::Test {
protected:
    void SetUp() override { m_peer = test::MakePtyPeer(); }

    int32_t Open(CRsCom& com, const std::string& name, int32_t baud = 115200, int16_t parity = 0,
                 int16_t byteSize = 4, int32_t stopBits = 2)
    {
        return com.OpenPort(name, baud, parity, byteSize, stopBits);
    }
    int32_t Open(CRsCom& com) { return Open(com, m_peer->DevicePath()); }

    // A frame goes out to the peer and an answer comes back.
    void ExpectCarries(CRsCom& com)
    {
        const Bytes frame = {0x55, 0xAA, 0x00, 0x0D, 0x0A, 0x11, 0x13, 0x7F};
        EXPECT_EQ(com.WritePort(frame.data(), static_cast<uint32_t>(frame.size())), frame.size());
        EXPECT_EQ(m_peer->Read(frame.size(), 3000), frame);
        m_peer->Write({0xA5});
        uint8_t answer = 0;
        EXPECT_EQ(com.ReadByte(answer), ReadResult::Byte);
        EXPECT_EQ(answer, 0xA5);
    }

    CRecordingOutput m_out;  // outlives every channel of a test
    std::unique_ptr<test::IPtyPeer> m_peer;
};

TEST_F(RsComTest, OpensTheCleanedName)
{
    CRsCom com(m_out.Tracer());
    ASSERT_EQ(Open(com, Spaced(m_peer->DevicePath())), 1);
    EXPECT_TRUE(com.IsOpen());
    ExpectCarries(com);
}

// A pseudo-terminal has no low-latency switch (Linux answers ENOTTY) and no
// adapter behind it: the open carries on without a trace and without advice.
TEST_F(RsComTest, PortWithoutLatencySettingOpensQuietly)
{
    CRsCom com(m_out.Tracer());
    ASSERT_EQ(Open(com), 1);
    EXPECT_EQ(com.LatencyAdvice(), "");
    EXPECT_TRUE(m_out.Traces().empty());
    ExpectCarries(com);
    com.ClosePort();
    EXPECT_EQ(m_out.Traces(), std::vector<std::string>{"关闭串口"});
}

// A pseudo-terminal has no modem lines. Natively Linux refuses TIOCMBIS and
// TIOCMBIC with ENOTTY; under Wine, whose COM port is a pseudo-terminal too,
// EscapeCommFunction reaches Wine's serial driver (IOCTL_SERIAL_SET_DTR and
// the like) and fails with ERROR_NOT_SUPPORTED. The channel says why, and
// the port stays open and carries bytes.
TEST_F(RsComTest, ControlLinesOfAPseudoTerminalAreRefusedWithTheReason)
{
    CRsCom com(m_out.Tracer());
    EXPECT_FALSE(com.SetControlLine(ControlLine::Dtr, true));
    EXPECT_EQ(com.ControlLineFailureText(), "no port is open");
    ASSERT_EQ(Open(com), 1);
    const std::string reason = test::SystemErrorText(test::NoModemLinesError());
    for (ControlLine line : {ControlLine::Dtr, ControlLine::Rts}) {
        for (bool asserted : {true, false}) {
            SCOPED_TRACE(testing::Message() << (line == ControlLine::Dtr ? "DTR " : "RTS ") << asserted);
            EXPECT_FALSE(com.SetControlLine(line, asserted));
            EXPECT_EQ(com.ControlLineFailureText(), reason);
        }
    }
    EXPECT_TRUE(com.IsOpen());
    EXPECT_FALSE(com.IsLost());
    ExpectCarries(com);
}

// A pseudo-terminal has no modem-status lines either: the channel says why,
// and the port stays open.
TEST_F(RsComTest, ModemStatusOfAPseudoTerminalIsRefusedWithTheReason)
{
    CRsCom com(m_out.Tracer());
    SModemStatus status;
    EXPECT_FALSE(com.GetModemStatus(status));
    EXPECT_EQ(com.ControlLineFailureText(), "no port is open");
    ASSERT_EQ(Open(com), 1);
    EXPECT_FALSE(com.GetModemStatus(status));
    EXPECT_EQ(com.ControlLineFailureText(), test::SystemErrorText(test::NoModemLinesError()));
    EXPECT_TRUE(com.IsOpen());
    EXPECT_FALSE(com.IsLost());
    ExpectCarries(com);
}

TEST_F(RsComTest, BaudRateOnTheLine)
{
    const struct {
        int32_t asked;
        int32_t set;
    } cases[] = {{0, 115200}, {1200, 115200}, {921600, 115200}, {460800, 460800}, {2400, 2400}};
    CRsCom com(m_out.Tracer());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        ASSERT_EQ(Open(com, m_peer->DevicePath(), c.asked), 1);
        const SLineSettings expected = Line(c.set, 8, Parity::None, StopBits::Two);
        SLineSettings line;
        ASSERT_TRUE(com.QueryLineSettings(line));
        EXPECT_EQ(line, expected);
        EXPECT_EQ(m_peer->Line(), expected);
    }
}

// A pseudo-terminal carries the rate and the stop bits, but the kernel keeps
// it at 8 data bits without parity whatever is asked (natively a request for
// 5 to 7 data bits even fails; Wine ignores it). The parity and data-bit
// selectors are therefore checked in LineSettingsFor's table above.
TEST_F(RsComTest, SelectorsOnTheLine)
{
    const struct {
        int16_t parity;
        int16_t byteSize;
        int32_t stopBits;
        SLineSettings line;
    } cases[] = {
        {0, 4, 2, Line(115200, 8, Parity::None, StopBits::Two)},  // what the dialog asks for
        {0, 9, 2, Line(115200, 8, Parity::None, StopBits::Two)},
        {0, 4, 7, Line(115200, 8, Parity::None, StopBits::One)},
        {0, 4, 2, Line(115200, 8, Parity::None, StopBits::Two)},
        {0, 4, 0, Line(115200, 8, Parity::None, StopBits::One)},
    };
    CRsCom com(m_out.Tracer());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "selectors " << c.parity << ", " << c.byteSize << ", " << c.stopBits);
        ASSERT_EQ(Open(com, m_peer->DevicePath(), 115200, c.parity, c.byteSize, c.stopBits), 1);
        SLineSettings line;
        ASSERT_TRUE(com.QueryLineSettings(line));
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(m_peer->Line(), c.line);
    }
}

TEST_F(RsComTest, FourDataBitsFailTheOpen)
{
    CRsCom com(m_out.Tracer());
    ASSERT_EQ(Open(com), 1);
    EXPECT_EQ(Open(com, m_peer->DevicePath(), 115200, 0, 0, 2), 0);  // byte-size selector 0
    EXPECT_FALSE(com.IsOpen());
    EXPECT_EQ(com.LastOpenFailure(), OpenFailure::SettingsRefused);
    EXPECT_EQ(com.OpenFailureText(), "the port refused the line settings");
}

TEST_F(RsComTest, FailedOpenLeavesTheChannelClosed)
{
    CRsCom com(m_out.Tracer());
    for (const char* missing : {"vantix-no-such-port", "  "}) {
        SCOPED_TRACE(missing);
        EXPECT_EQ(Open(com, missing), 0);
        EXPECT_FALSE(com.IsOpen());

        ASSERT_EQ(Open(com), 1);
        EXPECT_EQ(Open(com, missing), 0);  // the open port went first
        EXPECT_FALSE(com.IsOpen());
        const Bytes frame = {1, 2, 3};
        EXPECT_EQ(com.WritePort(frame.data(), 3), 0u);
        SLineSettings line;
        EXPECT_FALSE(com.QueryLineSettings(line));
    }
    // ...and was let go: another channel opens it.
    CRsCom other(m_out.Tracer());
    ASSERT_EQ(Open(other), 1);
    ExpectCarries(other);
}

TEST_F(RsComTest, OpenFailureTellsWhy)
{
    struct {
        std::string name;
        OpenFailure failure;
        const char* text;
    } cases[] = {
#ifdef _WIN32
        {"COM199", OpenFailure::NotFound, "not found"},
        // The null device opens, but has no comm state.
        {"NUL", OpenFailure::NotSerial, "not a serial device"},
#else
        {"/dev/vantix-no-such-port", OpenFailure::NotFound, "not found"},
        {"vantix-no-such-port", OpenFailure::NotFound, "not found"},  // looked for under /dev
        // A device that is no terminal has no line to set.
        {"/dev/null", OpenFailure::NotSerial, "not a serial device"},
#endif
        {"   ", OpenFailure::NotFound, "not found"},
    };
    CRsCom com(m_out.Tracer());
    EXPECT_EQ(com.LastOpenFailure(), OpenFailure::None);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Open(com, c.name), 0);
        EXPECT_EQ(com.LastOpenFailure(), c.failure);
        EXPECT_EQ(com.OpenFailureText(), c.text);
        // A success forgets the reason of the failure before.
        ASSERT_EQ(Open(com), 1);
        EXPECT_EQ(com.LastOpenFailure(), OpenFailure::None);
        EXPECT_EQ(com.OpenFailureText(), "");
    }
}

// A file named as the port opens, but is no serial device.
TEST_F(RsComTest, OpenOfAFileOrAFolderFailsWithItsReason)
{
    test::CTempDir dir;
    CRsCom com(m_out.Tracer());
    EXPECT_EQ(Open(com, dir.Write("image.bin", {1, 2, 3})), 0);
    EXPECT_EQ(com.LastOpenFailure(), OpenFailure::NotSerial);
    EXPECT_EQ(com.OpenFailureText(), "not a serial device");
    EXPECT_FALSE(com.IsOpen());
#ifndef _WIN32
    // The system's own words, without a line break or full stop to end them.
    EXPECT_EQ(Open(com, dir.PathOf("")), 0);
    EXPECT_EQ(com.LastOpenFailure(), OpenFailure::Other);
    EXPECT_EQ(com.OpenFailureText(), std::strerror(EISDIR));
#endif
}

// A port named as a file or folder in the current folder is not looked for
// there (a device name is not a path), and the words say what is there.
TEST_F(RsComTest, APortThatIsAFileHereIsSaidToBeOne)
{
    test::CTempDir dir;
    const std::filesystem::path here = std::filesystem::path(dir.Write("fixture", {1, 2, 3})).parent_path();
    std::filesystem::create_directory(here / "logs");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(here);
    CRsCom com(m_out.Tracer());
    const int32_t fileOpened = Open(com, "fixture");
    const std::string fileText = com.OpenFailureText();
    const int32_t folderOpened = Open(com, "logs");
    const std::string folderText = com.OpenFailureText();
    std::filesystem::current_path(before);
    EXPECT_EQ(fileOpened, 0);
    EXPECT_EQ(folderOpened, 0);
#ifdef _WIN32
    EXPECT_EQ(fileText, "not found (the file fixture here is no serial port)");
    EXPECT_EQ(folderText, "not found (the folder logs here is no serial port)");
#else
    EXPECT_EQ(fileText, "not found (no /dev/fixture; the file fixture here is no serial port)");
    EXPECT_EQ(folderText, "not found (no /dev/logs; the folder logs here is no serial port)");
#endif
}

#ifdef __linux__
// A port the user may not open: the system's words, and the group that
// Linux distributions give serial devices to.
TEST(RsComPermission, DeniedOpenSuggestsTheDialoutGroup)
{
    test::CPtyMaster master;
    const std::string path = master.SlavePath();
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    CRecordingOutput out;
    CRsCom com(out.Tracer());
    {
        // Root opens whatever the mode says: as another user for the open.
        struct SAsNobody {
            bool root = ::geteuid() == 0;
            SAsNobody() { EXPECT_TRUE(!root || ::seteuid(65534) == 0); }
            ~SAsNobody() { EXPECT_TRUE(!root || ::seteuid(0) == 0); }
        } asNobody;
        EXPECT_EQ(com.OpenPort(path, 115200, 0, 4, 2), 0);
    }
    EXPECT_EQ(com.LastOpenFailure(), OpenFailure::Other);
    EXPECT_EQ(com.OpenFailureText(), std::string(std::strerror(EACCES)) +
                                         " (the user may need to be in the dialout group: sudo usermod -aG dialout "
                                         "USER, then log in again)");
}
#endif

TEST_F(RsComTest, ExclusiveOpenIsRefused)
{
    if (test::RunningUnderWine())
        GTEST_SKIP() << "Wine does not enforce share mode 0 on COM ports: a second CreateFile of one port succeeds";
    CRsCom first(m_out.Tracer());
    CRsCom second(m_out.Tracer());
    ASSERT_EQ(Open(first), 1);
    EXPECT_EQ(Open(second), 0);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(second.LastOpenFailure(), OpenFailure::InUse);
    EXPECT_EQ(second.OpenFailureText(), "in use by another program");
    ExpectCarries(first);
    first.ClosePort();
    EXPECT_EQ(Open(second), 1);  // free again once closed
}

TEST_F(RsComTest, OpenWhileOpenClosesThePortFirst)
{
    CRsCom com(m_out.Tracer());
    ASSERT_EQ(Open(com), 1);
    const auto start = Clock::now();
    // The same device: natively its lock would refuse a second handle, so
    // success shows that the first one was closed before.
    ASSERT_EQ(Open(com, m_peer->DevicePath(), 9600), 1);
    EXPECT_GE(MsSince(start), kClosePauseMs);
    EXPECT_EQ(m_peer->Line().baud, 9600);
    EXPECT_TRUE(m_out.Traces().empty());  // closed directly, not through ClosePort
    ExpectCarries(com);
}

TEST_F(RsComTest, WriteSendsAtMost256Bytes)
{
    CRsCom com(m_out.Tracer());
    ASSERT_EQ(Open(com), 1);
    const Bytes data = Pattern(300);
    EXPECT_EQ(com.WritePort(data.data(), 300), 256u);
    EXPECT_EQ(m_peer->Read(256, 5000), Bytes(data.begin(), data.begin() + 256));
    EXPECT_TRUE(m_peer->Read(1, 300).empty());

    EXPECT_EQ(com.WritePort(data.data(), 256), 256u);
    EXPECT_EQ(m_peer->Read(256, 5000), Bytes(data.begin(), data.begin() + 256));
}

TEST_F(RsComTest, WriteOfNothingReturnsZero)
{
    CRsCom com(m_out.Tracer());
    ASSERT_EQ(Open(com), 1);
    const Bytes data = Pattern(4);
    EXPECT_EQ(com.WritePort(data.data(), 0), 0u);
    EXPECT_TRUE(m_peer->Read(1, 200).empty());
    EXPECT_FALSE(com.IsLost());
    ExpectCarries(com);
}

TEST_F(RsComTest, WriteWithoutPortReturnsZero)
{
    CRsCom com(m_out.Tracer());
    const Bytes data = Pattern(8);
    EXPECT_EQ(com.WritePort(data.data(), 8), 0u);
    ASSERT_EQ(Open(com), 1);
    com.ClosePort();
    EXPECT_EQ(com.WritePort(data.data(), 8), 0u);
    uint8_t byte = 0;
    EXPECT_EQ(com.ReadByte(byte), ReadResult::Failed);
    EXPECT_FALSE(com.IsLost());
}

TEST_F(RsComTest, ReadFromASilentLineWaitsTheTimeOut)
{
    CRsCom com(m_out.Tracer());
    ASSERT_EQ(Open(com), 1);
    constexpr uint32_t kReadMs = 200;
    ASSERT_TRUE(com.SetTimeouts({3, 3, kReadMs, 3, 500}));
    const auto start = Clock::now();
    uint8_t byte = 0;
    EXPECT_EQ(com.ReadByte(byte), ReadResult::Timeout);
    const long long waited = MsSince(start);
    // Wine's timer ends a few milliseconds early (998 ms for 1000).
    EXPECT_GE(waited, kReadMs - 10);
    EXPECT_LT(waited, AtMostMs(kReadMs + kReadMultiplierMs));
    EXPECT_FALSE(com.IsLost());
}

TEST_F(RsComTest, ReadReturnsAsSoonAsTheAnswerComes)
{
    constexpr int kAnswerAfterMs = 200;
    const long long answerBoundMs = AtMostMs(kAnswerAfterMs);
    CRsCom com(m_out.Tracer());
    ASSERT_EQ(Open(com), 1);
    // A read time-out far beyond the bounds: a read that waited it overruns them.
    ASSERT_TRUE(com.SetTimeouts({3, 3, static_cast<uint32_t>(2 * answerBoundMs), 3, 500}));
    uint8_t byte = 0;

    auto start = Clock::now();
    m_peer->Write({0x5A}, kAnswerAfterMs);  // answers while the read waits
    EXPECT_EQ(com.ReadByte(byte), ReadResult::Byte);
    EXPECT_EQ(byte, 0x5A);
    EXPECT_GE(MsSince(start), kAnswerAfterMs - 10);
    EXPECT_LT(MsSince(start), answerBoundMs);

    m_peer->Write({0x3C});  // already there
    start = Clock::now();
    EXPECT_EQ(com.ReadByte(byte), ReadResult::Byte);
    EXPECT_EQ(byte, 0x3C);
    EXPECT_LT(MsSince(start), AtMostMs(0));
}

TEST_F(RsComTest, TimeoutsRoundTrip)
{
    CRsCom com(m_out.Tracer());
    SCommTimeouts timeouts;
    EXPECT_FALSE(com.GetTimeouts(timeouts));
    EXPECT_FALSE(com.SetTimeouts(kOpenTimeouts));

    ASSERT_EQ(Open(com), 1);
    ASSERT_TRUE(com.GetTimeouts(timeouts));
    EXPECT_EQ(Fields(timeouts), Fields(kOpenTimeouts));

    const SCommTimeouts changed{7, 11, 250, 13, 600};
    ASSERT_TRUE(com.SetTimeouts(changed));
    ASSERT_TRUE(com.GetTimeouts(timeouts));
    EXPECT_EQ(Fields(timeouts), Fields(changed));

    ASSERT_EQ(Open(com), 1);  // the next open sets its own again
    ASSERT_TRUE(com.GetTimeouts(timeouts));
    EXPECT_EQ(Fields(timeouts), Fields(kOpenTimeouts));
}

// The peer writes a burst in one write (natively to its pseudo-terminal,
// under Wine the daemon's WRITE does the same), so the line takes it whole:
// once its first byte has been read, the rest has arrived too. Waiting for
// that byte, rather than for a while, makes sure there is something to drop.
void SendBurstAndReadItsFirstByte(test::IPtyPeer& peer, CRsCom& com, const Bytes& burst)
{
    peer.Write(burst);
    uint8_t byte = 0;
    ASSERT_EQ(com.ReadByte(byte), ReadResult::Byte);
    ASSERT_EQ(byte, burst.front());
}

// What has arrived and was not read is dropped, by a purge of the receive
// queue and by opening the port again: had the rest of the burst stayed, it
// would come before the next byte.
TEST_F(RsComTest, PurgeAndReopenDropWhatHasArrived)
{
    const struct {
        const char* drop;
        Bytes burst;
        std::function<void(CRsCom&)> dropIt;
        uint8_t next;
    } cases[] = {
        {"a purge of the receive queue", {'A', 'B', 'C'}, [](CRsCom& com) { com.PurgeReceive(); }, 'Z'},
        {"opening the port again", {'O', 'L', 'D'}, [this](CRsCom& com) { ASSERT_EQ(Open(com), 1); }, 'N'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drop);
        CRsCom com(m_out.Tracer());
        ASSERT_EQ(Open(com), 1);
        SendBurstAndReadItsFirstByte(*m_peer, com, c.burst);
        ASSERT_FALSE(HasFatalFailure());
        c.dropIt(com);
        ASSERT_FALSE(HasFatalFailure());
        m_peer->Write({c.next});
        uint8_t byte = 0;
        EXPECT_EQ(com.ReadByte(byte), ReadResult::Byte);
        EXPECT_EQ(byte, c.next);
    }
}

TEST_F(RsComTest, VanishedLineFailsWritesWithoutWaiting)
{
    CRsCom com(m_out.Tracer());
    ASSERT_EQ(Open(com), 1);
    m_peer->Vanish();
    const Bytes frame = Pattern(131);
    const auto start = Clock::now();
    EXPECT_EQ(com.WritePort(frame.data(), 131), 0u);
    EXPECT_EQ(com.WritePort(frame.data(), 131), 0u);
    // Two writes, each bounded by its time-out.
    EXPECT_LT(MsSince(start), AtMostMs(2 * WriteTimeOutMs(frame.size())));
    EXPECT_TRUE(com.IsLost());
    com.ClosePort();
    EXPECT_EQ(m_out.Traces(), std::vector<std::string>{"关闭串口"});
    EXPECT_FALSE(com.IsLost());
}

TEST_F(RsComTest, VanishedLineEndsReads)
{
    // At once: a read time-out far beyond that bound shows a read that waited.
    const long long atOnceMs = AtMostMs(0);
    CRsCom com(m_out.Tracer());
    ASSERT_EQ(Open(com), 1);
    ASSERT_TRUE(com.SetTimeouts({3, 3, static_cast<uint32_t>(2 * atOnceMs), 3, 500}));
    m_peer->Vanish();
    uint8_t byte = 0;
    const auto start = Clock::now();
    if (test::RunningUnderWine()) {
        // Wine shows a pty that lost its master to ReadFile as a silent line:
        // success, no byte, after the time-out. The port's error state then
        // tells that the device is gone.
        constexpr uint32_t kReadMs = 300;
        ASSERT_TRUE(com.SetTimeouts({3, 3, kReadMs, 3, 500}));
        EXPECT_EQ(com.ReadByte(byte), ReadResult::Failed);
        EXPECT_LT(MsSince(start), AtMostMs(kReadMs + kReadMultiplierMs));
        EXPECT_TRUE(com.IsLost());
        EXPECT_EQ(com.ReadByte(byte), ReadResult::Failed);
    } else {
        EXPECT_EQ(com.ReadByte(byte), ReadResult::Failed);
        EXPECT_LT(MsSince(start), atOnceMs);
        EXPECT_TRUE(com.IsLost());
        EXPECT_EQ(com.ReadByte(byte), ReadResult::Failed);
    }
}

TEST_F(RsComTest, ClosePortTracesOnceAndPauses)
{
    CRsCom com(m_out.Tracer());
    com.ClosePort();  // nothing open: no trace
    EXPECT_TRUE(m_out.Traces().empty());

    ASSERT_EQ(Open(com), 1);
    const auto start = Clock::now();
    com.ClosePort();
    EXPECT_GE(MsSince(start), kClosePauseMs);
    EXPECT_FALSE(com.IsOpen());
    com.ClosePort();
    // The system's own words, with the gloss they carry for a terminal.
    EXPECT_EQ(m_out.GlossedTraces(), std::vector<std::string>{"关闭串口 (closing the serial port)"});

    CRsCom other(m_out.Tracer());  // the port was let go
    ASSERT_EQ(Open(other), 1);
    ExpectCarries(other);
}

TEST_F(RsComTest, DestructorTracesConstructClose)
{
    { CRsCom never(m_out.Tracer()); }
    EXPECT_EQ(m_out.GlossedTraces(), std::vector<std::string>{"construct close (the serial channel is released)"});

    m_out.Clear();
    {
        CRsCom open(m_out.Tracer());
        ASSERT_EQ(Open(open), 1);
    }
    // The destructor closes without the close trace and without pausing.
    EXPECT_EQ(m_out.Traces(), std::vector<std::string>{"construct close"});
    CRsCom other(m_out.Tracer());
    ASSERT_EQ(Open(other), 1);
    ExpectCarries(other);
}

}  // namespace
}  // namespace vantix
