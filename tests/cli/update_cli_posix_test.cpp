// vantix update against simulated boot loaders: the built-in one (--sim) and
// devices of the test's own, one or several at once; and what the commands do
// with the standard streams a POSIX shell gives them.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_timing.h"
#include "sim/sim_device.h"
#include "sim/sim_engine.h"
#include "sim/sim_fault.h"
#include "support/image_builder.h"
#include "support/pty_master.h"
#include "support/run_process.h"
#include "support/temp_dir.h"
#include "support/text_image_writer.h"
#include "support/time_bounds.h"

namespace vantix {
namespace {

using test::Bytes;
using Clock = std::chrono::steady_clock;

std::unique_ptr<CSimDevice> StartDevice(const std::string& faults = "")
{
    SSimOptions options;
    if (!faults.empty()) {
        std::string error;
        auto parsed = ParseSimFaultList(faults, &error);
        EXPECT_TRUE(parsed.has_value()) << error;
        if (parsed) options.faults = *parsed;
    }
    auto device = std::make_unique<CSimDevice>(options);
    std::string error;
    EXPECT_TRUE(device->StartOnPty(&error)) << error;
    return device;
}

// A boot loader on a raw pseudo-terminal that keeps every byte the host sent,
// so a test can prove that nothing but protocol frames reached the line. On
// request it holds back its answer to the first data packet until the test
// lets it go, to put an event of the test in the middle of the transfer.
class CListeningDevice {
public:
    explicit CListeningDevice(std::function<bool()> releaseData = {})
        : m_engine(SSimOptions{}), m_releaseData(std::move(releaseData))
    {
        // Held open, so the master sees no hang-up before the host opens the line.
        m_slave = ::open(m_master.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_slave < 0) throw std::runtime_error("cannot hold " + m_master.SlavePath() + " open");
        m_thread = std::thread([this] { Serve(); });
    }
    ~CListeningDevice()
    {
        Stop();
        if (m_slave >= 0) ::close(m_slave);
    }

    std::string DevicePath() const { return m_master.SlavePath(); }
    // Call once the host has ended: what it sent is all here by then (its
    // port waits a while after closing).
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    // After Stop(). As text, so that a failure shows the log that got in.
    std::string Received() const { return std::string(m_received.begin(), m_received.end()); }
    SSimReport Report() const { return m_engine.Report(); }
    // The bytes a host sends for the frames the device took: each link
    // packet behind the preamble, as on the line.
    std::string FramesAsSent() const
    {
        const LinkPreamble preamble = SSimOptions{}.preamble;
        std::vector<uint8_t> bytes;
        for (const std::string& line : m_engine.Report().transcript) {
            std::vector<uint8_t> frame;
            for (size_t i = 0; i + 1 < line.size(); i += 3)
                frame.push_back(static_cast<uint8_t>(std::stoi(line.substr(i, 2), nullptr, 16)));
            if (!frame.empty() && frame[0] == 0x01)
                bytes.insert(bytes.end(), preamble.begin(), preamble.end());
            bytes.insert(bytes.end(), frame.begin(), frame.end());
        }
        return std::string(bytes.begin(), bytes.end());
    }

private:
    void Serve()
    {
        for (;;) {
            const bool last = m_stop;
            // Whatever has come, as soon as anything has.
            std::vector<uint8_t> bytes = m_master.Read(1, last ? 0 : 20);
            if (bytes.empty()) {
                if (last) return;
                continue;
            }
            const std::vector<uint8_t> more = m_master.Read(4096, 0);
            bytes.insert(bytes.end(), more.begin(), more.end());
            m_received.insert(m_received.end(), bytes.begin(), bytes.end());
            const uint64_t nowUs = static_cast<uint64_t>(
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count());
            const SimActions actions = m_engine.Feed(bytes.data(), bytes.size(), nowUs);
            if (m_releaseData && m_engine.Report().session.dataPackets > 0) {
                const auto until = Clock::now() + std::chrono::milliseconds(test::AnswerWithinMs());
                while (!m_stop && !m_releaseData() && Clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                m_releaseData = nullptr;
            }
            for (const SSimAction& a : actions)
                if (a.kind == SSimAction::Kind::Write) m_master.Write(a.bytes);
        }
    }

    test::CPtyMaster m_master;
    int m_slave = -1;
    CSimEngine m_engine;  // the serving thread's until Stop()
    std::function<bool()> m_releaseData;
    std::vector<uint8_t> m_received;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// vantix run by the shell: `script` sees vantix as $0 and the arguments after it.
test::SProcessResult RunInShell(const std::string& script, const std::vector<std::string>& args)
{
    std::vector<std::string> shellArgs = {"-c", script, VANTIX_EXE};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    return test::RunProcess("/bin/sh", shellArgs);
}

// The shell's lines that send `signal` to the vantix started as $pid once
// `file` holds `text` (or vantix has ended): sent sooner, the signal could
// come before vantix has its handlers.
std::string SignalOnceSaid(const std::string& file, const std::string& text, const std::string& signal)
{
    return "until grep -qs '" + text + "' " + file + "; do kill -0 $pid 2>/dev/null || break; sleep 0.01; done; " +
           "kill -" + signal + " $pid; ";
}

TEST(VantixUpdateSim, EveryKindIsWrittenIntoTheBuiltInDevice)
{
    test::CTempDir dir;
    const struct {
        const char* port;
        Bytes image;
        size_t plainSize;
    } cases[] = {
        {"A1", test::McuImage(), 0x6000},
        {"A1", test::Encrypted(test::McuImage()), 0x6000},
        {"C0", test::CpldImage(), 600},
        {"E1", test::EdidBlock(), 128},
        {"F1", test::HtmlBundle(), test::HtmlBundle().size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        const std::string path = dir.Write("image.bin", c.image);
        const test::SProcessResult r = test::RunProcess(VANTIX_EXE, {"update", "--sim", "--port", c.port, path});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_TRUE(std::regex_search(r.out, std::regex("^port [^ ]+ at 115200 baud\n\n\\[[0-9]{2}\\] : "
                                                        "[0-9-]{10} [0-9:]{8}\n")))
            << r.out;
        EXPECT_NE(r.out.find(std::string("Send link ") + c.port + "...Ack link ok !\n"), std::string::npos) << r.out;
        EXPECT_TRUE(std::regex_search(r.out, std::regex("Ack stop ok !\nSpend time : [0-9]+ ms\n### Succeed ! ###\n\n$")))
            << r.out;
        EXPECT_NE(r.err.find("sim: the simulated device holds the image's " + std::to_string(c.plainSize) +
                             " plain bytes, identical"),
                  std::string::npos)
            << r.err;
        // Standard error is no terminal here: no progress line.
        EXPECT_EQ(r.err.find('\r'), std::string::npos);
    }
}

// An image that cannot be opened: the log's words, then which file and why.
TEST(VantixUpdateSim, AnImageThatCannotBeOpenedIsNamedWithTheCause)
{
    test::CTempDir dir;
    const std::string missing = dir.PathOf("missing.bin");
    const test::SProcessResult r = test::RunProcess(VANTIX_EXE, {"update", "--sim", missing});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find("error: Open file err !\nnote: cannot open '" + missing + "': " + std::strerror(ENOENT) +
                         "\n"),
              std::string::npos)
        << r.err;
    const test::SProcessResult device = test::RunProcess(VANTIX_EXE, {"update", "--sim", "/dev/zero"});
    EXPECT_EQ(device.exitCode, 3) << device.err;
    EXPECT_NE(device.err.find("error: Open file err !\nnote: '/dev/zero' is not a regular file\n"), std::string::npos)
        << device.err;
}

// A standard stream that the shell sends into the image takes nothing, not
// even the refusal: a CPLD file still passes its check with text behind it.
// The refusal goes to the other stream where that is not the image too.
TEST(VantixUpdateSim, AStreamIntoTheImageWritesNothingIntoIt)
{
    test::CTempDir dir;
    const Bytes image = test::CpldImage();
    const struct {
        const char* name;
        const char* script;
        const char* toldOut;
        const char* toldErr;
    } cases[] = {
        {"standard error", "exec \"$0\" update --sim -t C1 \"$1\" 2>> \"$1\"", "standard error goes to the image", nullptr},
        {"standard output", "exec \"$0\" update --sim -t C1 \"$1\" >> \"$1\"", nullptr, "standard output goes to the image"},
        {"both", "exec \"$0\" update --sim -t C1 \"$1\" >> \"$1\" 2>&1", nullptr, nullptr},
        {"a usage error", "exec \"$0\" update --sim -t C1 --no-such-option \"$1\" 2>> \"$1\"",
         "standard error goes to the image", nullptr},
        {"refused target bytes", "exec \"$0\" update --sim -t ZZ \"$1\" 2>> \"$1\"", "standard error goes to the image",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write("c.bin", image);
        const test::SProcessResult r = RunInShell(c.script, {path});
        EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
        EXPECT_EQ(test::ReadFileBytes(path), image);
        for (const auto& [told, text] : {std::pair{c.toldOut, r.out}, std::pair{c.toldErr, r.err}}) {
            if (told) EXPECT_NE(text.find(told), std::string::npos) << text;
            else EXPECT_EQ(text, "");
        }
    }
}

// An Intel HEX or S-record file reaches the device as its flat image: the
// plain bytes, the start and the size of the equivalent raw image.
TEST(VantixUpdateSim, HexAndSRecordFilesStoreTheRawImagesPlainBytes)
{
    test::CTempDir dir;
    const Bytes image = test::McuImage();  // 0x6000 bytes from offset 0x4000 of the flash window
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"app.hex", test::ToIntelHex(image, 0x08004000)},
        {"app.s37", test::ToSRecords(image, 0x08004000)},
        {"encrypted.hex", test::ToIntelHex(test::Encrypted(image), 0x08004000)},
        {"app-by-content.bin", test::ToSRecords(image, 0x08004000, 4, {.bytesPerRecord = 32, .lineEnd = "\n"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write(c.name, test::TextBytes(c.text));
        const test::SProcessResult sim = test::RunProcess(VANTIX_EXE, {"update", "--sim", path});
        EXPECT_EQ(sim.exitCode, 0) << sim.out << sim.err;
        EXPECT_NE(sim.err.find("sim: the simulated device holds the image's 24576 plain bytes, identical"),
                  std::string::npos)
            << sim.err;

        // On a device of the test's own, compared with the raw image itself.
        auto device = StartDevice();
        const test::SProcessResult r = test::RunProcess(VANTIX_EXE, {"update", "--com", device->DevicePath(), path});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        const SSimSession session = device->Report().session;
        EXPECT_TRUE(session.ended);
        EXPECT_EQ(session.eraseStart, 0x4000u);
        EXPECT_EQ(session.eraseSize, 0x6000u);
        EXPECT_EQ(session.image, image);
        EXPECT_EQ(device->Report().flash.Read(0x4000, 0x6000), image);
    }
}

// 0xFF filler after an image (here the sample, which starts at 0x4000) would
// move its start down: the command refuses it with the filler's length and
// the image's start without it, and sends nothing; raw, encrypted or as a
// filled HEX file.
TEST(VantixUpdateSim, APaddedImageIsRefusedBeforeAnythingIsSent)
{
    test::CTempDir dir;
    const Bytes image = test::McuImage();
    const auto padded = [](Bytes bytes, size_t filler) {
        bytes.insert(bytes.end(), filler, 0xFF);
        return bytes;
    };
    const struct {
        const char* name;
        Bytes file;
        size_t filler;
    } cases[] = {
        {"p16.bin", padded(image, 16), 16},
        {"p4k.bin", padded(image, 0x1000), 0x1000},
        {"encrypted-p16.bin", padded(test::Encrypted(image), 16), 16},
        {"filled.hex", test::TextBytes(test::ToIntelHex(padded(image, 0x100), 0x08004000)), 0x100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write(c.name, c.file);
        const std::string refusal = "error: STM *.bin ends in " + std::to_string(c.filler) +
                                    " bytes of 0xFF filler, which would move its start down: without it the image "
                                    "starts at 0x4000 (end 0xA000 less length 0x6000) !\n";
        const test::SProcessResult sim = test::RunProcess(VANTIX_EXE, {"update", "--sim", "-v", path});
        EXPECT_EQ(sim.exitCode, 3) << sim.out << sim.err;
        EXPECT_EQ(sim.err.rfind(refusal, 0), 0u) << sim.err;
        EXPECT_EQ(sim.out.find("File start :"), std::string::npos) << sim.out;
        EXPECT_EQ(sim.out.find("Send link"), std::string::npos) << sim.out;

        auto device = StartDevice();
        const test::SProcessResult r = test::RunProcess(VANTIX_EXE, {"update", "--com", device->DevicePath(), path});
        EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
        EXPECT_EQ(device->Report().framesReceived, 0u);
        EXPECT_TRUE(device->Report().flash.bytes.empty());
    }
}

// A pseudo-terminal has no modem lines (Linux refuses TIOCMBIS with ENOTTY),
// so --reset gets a warning and the update goes on: the link may still find
// a device in its boot loader, as the simulated one always is.
TEST(VantixUpdateSim, ResetOnAPseudoTerminalIsWarnedAboutAndTheUpdateGoesOn)
{
    test::CTempDir dir;
    const std::string path = dir.Write("image.bin", test::McuImage());
    const test::SProcessResult r = test::RunProcess(VANTIX_EXE, {"update", "--sim", "--reset", "dtr-reset", path});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Reset lines dtr=1,rts=1,wait=100,dtr=0,wait=50... refused !\nSend link A1...Ack link ok !\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("after link"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.rfind("warning: the serial port cannot drive DTR (" + std::string(std::strerror(ENOTTY)) +
                              "): the reset sequence is left out and the link goes on; the device must be in its "
                              "boot loader already\n",
                          0),
              0u)
        << r.err;
    EXPECT_NE(r.err.find("sim: the simulated device holds the image's 24576 plain bytes, identical"), std::string::npos)
        << r.err;
}

// With standard output or error closed, the port would be opened on the
// lowest free descriptor, 1 or 2, and the log written onto the line.
TEST(VantixUpdate, ClosedStandardStreamsLeaveTheLineToTheFrames)
{
    test::CTempDir dir;
    const Bytes image = test::McuImage();
    const std::string good = dir.Write("image.bin", image);
    const std::string odd = dir.Write("odd.bin", test::PseudoRandomBytes(1001, 1));
    const struct {
        const char* redirect;
        bool verbose;  // traces and messages on standard error
        bool refused;  // the image: nothing may reach the device at all
    } cases[] = {
        {">&-", false, false},
        {"2>&-", true, false},
        {">&-", false, true},
        {"2>&-", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.redirect << (c.verbose ? " --verbose" : "")
                                        << (c.refused ? ", refused image" : ""));
        CListeningDevice device;
        std::vector<std::string> args = {"update", "--com", device.DevicePath()};
        if (c.verbose) args.push_back("--verbose");
        args.push_back(c.refused ? odd : good);
        const test::SProcessResult r = RunInShell(std::string("exec \"$0\" \"$@\" ") + c.redirect, args);
        device.Stop();
        if (c.refused) {
            EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
            EXPECT_EQ(device.Received(), "");
        } else {
            EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
            EXPECT_TRUE(device.Report().session.ended);
            EXPECT_EQ(device.Report().session.image, image);
            EXPECT_EQ(device.Received(), device.FramesAsSent());
        }
    }
}

// `vantix update | head`: the reader leaves in the middle of the transfer.
// The run goes on to its end without its log, and the exit status and
// standard error tell that the log was lost and how the update went.
TEST(VantixUpdate, LogReaderThatGoesAwayCostsTheLogNotTheRun)
{
    test::CTempDir dir;
    const Bytes image = test::McuImage();
    const std::string path = dir.Write("image.bin", image);
    const std::string gone = dir.PathOf("reader-gone");
    CListeningDevice device([&] { return std::filesystem::exists(gone); });
    // The reader takes the log up to the start of the transfer and closes
    // its end; the device answers the first data packet only after that.
    const std::string script =
        "{ \"$0\" update --com \"$1\" \"$2\"; echo \"vantix exit $?\" >&2; } | "
        "{ while IFS= read -r line; do case $line in 'Send data'*) break;; esac; done; exec 0<&-; : > \"$3\"; }";
    const test::SProcessResult r = RunInShell(script, {device.DevicePath(), path, gone});
    device.Stop();
    EXPECT_NE(r.err.find("vantix exit 5\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("vantix update: standard output could not be written in full (Broken pipe); "
                         "result of the update: Succeed\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(device.Report().session.ended);
    EXPECT_EQ(device.Report().session.image, image);
}

// Output to a stream that cannot take it: a command with nothing else to do
// ends with an error; an update finishes its work and its exit status tells.
TEST(VantixCommands, OutputThatCannotBeWrittenIsAnError)
{
    test::CTempDir dir;
    const std::string good = dir.Write("image.bin", test::McuImage());
    const std::string odd = dir.Write("odd.bin", test::PseudoRandomBytes(1001, 1));
    const struct {
        std::vector<std::string> args;
        int exitCode;   // a failure of the work itself stays
        const char* who;
    } cases[] = {
        {{"update", "--sim", good}, 5, "vantix update"},
        {{"update", "--sim", odd}, 3, "vantix update"},
        {{"check", good}, 5, "vantix check"},
        {{"check", odd}, 3, "vantix check"},
        {{"ports", "--json"}, 5, "vantix ports"},
        {{"ports"}, 5, "vantix ports"},
        {{"--help"}, 5, "vantix"},
        {{"update", "--help"}, 5, "vantix update"},
        {{"check", "--help"}, 5, "vantix check"},
        {{"ports", "--help"}, 5, "vantix ports"},
        {{"sim", "--help"}, 5, "vantix sim"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const test::SProcessResult r = RunInShell("exec \"$0\" \"$@\" >/dev/full", c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(std::string(c.who) + ": standard output could not be written in full (" +
                             std::strerror(ENOSPC) + ")"),
                  std::string::npos)
            << r.err;
    }
}

TEST(VantixUpdate, FailingDeviceExitsWithOneAndTheCodeReport)
{
    test::CTempDir dir;
    const std::string path = dir.Write("image.bin", test::McuImage());
    auto device = StartDevice("2:code=13");
    const test::SProcessResult r = test::RunProcess(VANTIX_EXE, {"update", "--com", device->DevicePath(), path});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("Send eras...\nAck eras err !\ncode : 0D  Type : eras ;\n### Fail ! ###\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("error: the boot loader on " + device->DevicePath() +
                         " refused the erase with code 0D, the erase failed\n"),
              std::string::npos)
        << r.err;
    // --no-debug: the failure without its decoding.
    auto quiet = StartDevice("2:code=13");
    const test::SProcessResult q =
        test::RunProcess(VANTIX_EXE, {"update", "--no-debug", "--com", quiet->DevicePath(), path});
    EXPECT_EQ(q.exitCode, 1);
    EXPECT_NE(q.out.find("Ack eras err !\n### Fail ! ###\n"), std::string::npos) << q.out;
}

// An erase that is never answered: with -q the log shows nothing, yet the
// wait is said on standard error with what is awaited and how long it may
// still last; --erase-timeout ends it after its three tries of 2 s, where the
// protocol's rule for 24 KiB would wait three tries of some six minutes.
TEST(VantixUpdate, AnUnansweredEraseIsSaidEvenWhenQuietAndEraseTimeoutEndsIt)
{
    test::CTempDir dir;
    const std::string path = dir.Write("image.bin", test::McuImage());
    auto device = StartDevice("2:silent,3:silent,4:silent");
    test::CChildProcess update;
    ASSERT_TRUE(update.Start(VANTIX_EXE, {"update", "-q", "--erase-timeout", "2", "-c", device->DevicePath(), path},
                             dir.PathOf("out"), dir.PathOf("err")));
    const auto start = Clock::now();
    while (!update.Ended() && test::MsSince(start) < 60000) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool ended = update.Ended();
    if (!ended) update.Kill();
    const std::vector<uint8_t> outBytes = test::ReadFileBytes(dir.PathOf("out"));
    const std::vector<uint8_t> errBytes = test::ReadFileBytes(dir.PathOf("err"));
    const std::string out(outBytes.begin(), outBytes.end()), err(errBytes.begin(), errBytes.end());
    ASSERT_TRUE(ended) << "the erase was not cut short\n" << out << err;
    EXPECT_EQ(update.ExitCode(), 1) << err;
    EXPECT_EQ(out, "### Fail ! ###\n\n");
    EXPECT_TRUE(std::regex_search(err, std::regex("note: still waiting for the boot loader on " + device->DevicePath() +
                                                  " to answer the erase: [0-9]+ s so far, at most [0-9]+ s more "
                                                  "\\(until [0-9]{2}:[0-9]{2}:[0-9]{2}\\); Ctrl-C stops\n")))
        << err;
    EXPECT_EQ(device->Report().framesReceived, 4u) << "the link and three tries of the erase";
}

// A boot loader that never answers the link: the run gives up after the
// link time-out and says what is likely wrong.
TEST(VantixUpdate, LinkWithoutAnswerTimesOutWithTheLikelyCauses)
{
    test::CTempDir dir;
    const std::string path = dir.Write("image.bin", test::McuImage());
    auto device = StartDevice("1+:silent");
    const auto start = Clock::now();
    const test::SProcessResult r =
        test::RunProcess(VANTIX_EXE, {"update", "--link-timeout", "1", "-c", device->DevicePath(), path});
    const long long ms = test::MsSince(start);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.out.find("Send link A1...Link time-out !\n### Fail ! ###\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("error: the boot loader on " + device->DevicePath() +
                         " did not answer the link within 1 s: is the device in its boot loader, on this port, "
                         "at 115200 baud, and does it expect this link preamble?"),
              std::string::npos)
        << r.err;
    EXPECT_GE(ms, 1000);
    // One second, one link read and the late answers' grace, then the close.
    EXPECT_LT(ms, test::AtMostMs(1000 + 100 + 1000 + test::kClosePauseMs, 1500));
    EXPECT_EQ(device->Report().session.linked, false);
}

// The short options, --port as another name for --target, and the
// environment's defaults for the device and the baud rate.
TEST(VantixUpdate, ShortOptionsAliasesAndEnvironmentDefaults)
{
    test::CTempDir dir;
    const Bytes image = test::McuImage();
    const std::string path = dir.Write("image.bin", image);
    const struct {
        std::vector<std::string> args;  // DEVICE stands for the device's path
        std::vector<std::pair<std::string, std::string>> env;
    } cases[] = {
        {{"update", "-c", "DEVICE", "-b", "460800", "-t", "A1", path}, {}},
        {{"update", "--com=DEVICE", "--baud=460800", "--port", "A1", path}, {}},
        {{"update", "-cDEVICE", "-b460800", path}, {}},
        {{"update", path}, {{"VANTIX_COM", "DEVICE"}, {"VANTIX_BAUD", "460800"}}},
    };
    for (const auto& c : cases) {
        auto device = StartDevice();
        std::vector<std::string> args = c.args;
        auto env = c.env;
        for (std::string& a : args) a = std::regex_replace(a, std::regex("DEVICE"), device->DevicePath());
        for (auto& [name, value] : env) value = std::regex_replace(value, std::regex("DEVICE"), device->DevicePath());
        const test::SProcessResult r = test::RunProcess(VANTIX_EXE, args, env);
        SCOPED_TRACE(testing::PrintToString(args));
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(device->Report().session.image, image);
        // The log names the port and the rate it was opened at.
        EXPECT_EQ(r.out.rfind("port " + device->DevicePath() + " at 460800 baud\n", 0), 0u) << r.out;
    }
    // A malformed baud rate from the environment is named as such.
    const test::SProcessResult bad = test::RunProcess(VANTIX_EXE, {"update", "-c", "/dev/null", path}, {{"VANTIX_BAUD", "fast"}});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("VANTIX_BAUD must be one of"), std::string::npos) << bad.err;
}

TEST(VantixUpdate, QuietShowsOnlyTheResult)
{
    test::CTempDir dir;
    const std::string path = dir.Write("image.bin", test::McuImage());
    auto device = StartDevice();
    const test::SProcessResult r = test::RunProcess(VANTIX_EXE, {"update", "-q", "-c", device->DevicePath(), path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "### Succeed ! ###\n\n");
    EXPECT_EQ(r.err, "");
    auto failing = StartDevice("2:code=13");
    const test::SProcessResult f = test::RunProcess(VANTIX_EXE, {"update", "-q", "-c", failing->DevicePath(), path});
    EXPECT_EQ(f.exitCode, 1);
    EXPECT_EQ(f.out, "### Fail ! ###\n\n");
}

// -q on a station: one line per board, with when it ended and how long it
// took, then the summary.
TEST(VantixUpdate, QuietStationGivesEachBoardOneLine)
{
    test::CTempDir dir;
    const std::string path = dir.Write("image.bin", test::McuImage());
    SSimOptions options;
    options.boardSwapMs = 1200;
    options.boards = {{}, *ParseSimFaultList("4:code=4", nullptr)};
    CSimDevice line(options);
    std::string error;
    ASSERT_TRUE(line.StartOnPty(&error)) << error;
    const test::SProcessResult r =
        test::RunProcess(VANTIX_EXE, {"update", "-q", "--repeat", "2", "-b", "460800", "-c", line.DevicePath(), path});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    const std::string clock = "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]";
    EXPECT_TRUE(std::regex_match(r.out, std::regex(clock + " board 1: Succeed in [0-9]+\\.[0-9] s\n" + clock +
                                                   " board 2: Fail in [0-9]+\\.[0-9] s \\(data packet 2: code 04, a "
                                                   "wrong value\\)\n\nDEVICE +BOARDS +PASSED +FAILED\n[^\n]+ +2 +1 +1\n")))
        << r.out;
}

// -v: every byte on the wire, time-stamped, and the console traces with a gloss.
TEST(VantixUpdate, VerboseTracesTheWire)
{
    test::CTempDir dir;
    const std::string path = dir.Write("image.bin", test::McuImage());
    auto device = StartDevice();
    const test::SProcessResult r = test::RunProcess(VANTIX_EXE, {"update", "-v", "-c", device->DevicePath(), path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string stamp = R"(\d\d:\d\d:\d\d\.\d\d\d )";
    // The preamble, the link packet and its answer, in that order.
    EXPECT_TRUE(std::regex_search(r.err, std::regex("(^|\n)" + stamp + "> A5 5A 3C C3\n" + stamp + "> 01 A1 01 A1\n" +
                                                    stamp + "< F0\n")))
        << r.err;
    EXPECT_NE(r.err.find("trace: 关闭串口 (closing the serial port)\n"), std::string::npos) << r.err;
    // 192 data packets and their answers, besides the link, erase and stop.
    size_t lines = 0;
    for (size_t at = 0; (at = r.err.find(" > 03 ", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 192u);
}

TEST(VantixUpdate, SeveralDevicesArePrefixedAndSummed)
{
    test::CTempDir dir;
    const Bytes image = test::McuImage();
    const std::string path = dir.Write("image.bin", image);
    std::vector<std::unique_ptr<CSimDevice>> devices;
    for (int i = 0; i < 3; ++i) devices.push_back(StartDevice());
    devices.push_back(StartDevice("3:code=4"));  // the last one refuses its first data packet

    std::vector<std::string> args = {"update", "--baud", "460800"};
    for (const auto& d : devices) {
        args.push_back("--com");
        args.push_back(d->DevicePath());
    }
    args.push_back(path);
    const test::SProcessResult r = test::RunProcess(VANTIX_EXE, args);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;  // the worst of 0, 0, 0, 1

    // Every log line carries its device; the summary follows the logs.
    const size_t summary = r.out.find("\nDEVICE");
    ASSERT_NE(summary, std::string::npos) << r.out;
    const std::string logs = r.out.substr(0, summary);
    size_t start = 0;
    for (size_t end; (end = logs.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_EQ(logs.compare(start, 1, "["), 0) << "unprefixed line: " << logs.substr(start, end - start);
    for (size_t i = 0; i < devices.size(); ++i) {
        const std::string prefix = std::string("[").append(devices[i]->DevicePath()).append("] ");  // piece by piece: GCC 12 warns falsely at -O3
        const bool fails = i == 3;
        EXPECT_NE(logs.find(prefix + (fails ? "Ack data err !\n" : "### Succeed ! ###\n")), std::string::npos)
            << prefix << "\n" << logs;
        const std::regex row(devices[i]->DevicePath() + " +" + (fails ? "Fail" : "Succeed") + " +[0-9.]+ s +" +
                             (fails ? "0  data packet 1: code 04, a wrong value" : std::to_string(image.size())) + "\n");
        EXPECT_TRUE(std::regex_search(r.out.substr(summary), row)) << r.out.substr(summary);
        if (!fails) {
            EXPECT_EQ(devices[i]->Report().session.image, image);
        }
    }
}

// Ctrl-C is the STOP button; so are a termination request and a hang-up
// (terminal closed, login dropped).
TEST(VantixUpdate, InterruptStopsTheRunLikeTheStopButton)
{
    test::CTempDir dir;
    const std::string path = dir.Write("image.bin", test::McuImage());
    // The signal goes once the link has started: the handler is in place by then.
    const std::string script =
        "\"$0\" update --com \"$1\" \"$2\" > \"$3\" & pid=$!; " + SignalOnceSaid("\"$3\"", "Send link", "$4") +
        "start=$(date +%s%N); wait $pid; rc=$?; "
        "echo \"ms=$(( ($(date +%s%N) - start) / 1000000 ))\" >&2; cat \"$3\"; exit $rc";
    for (const char* signal : {"INT", "TERM", "HUP"}) {
        SCOPED_TRACE(signal);
        auto device = StartDevice("1+:silent");
        // A file of its own: the shell looks at it before the new run's
        // redirection has emptied it, and the last run's link is in it.
        const test::SProcessResult r =
            RunInShell(script, {device->DevicePath(), path, dir.PathOf(std::string("out-") + signal), signal});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.out.find("Send link A1...Stop link !\n### Fail ! ###\n"), std::string::npos) << r.out;
        std::smatch ms;
        ASSERT_TRUE(std::regex_search(r.err, ms, std::regex("ms=([0-9]+)"))) << r.err;
        EXPECT_LT(std::stoi(ms[1]), test::StopWithinMs());
    }
}

// A watch stopped before any port appeared says so, with no empty table.
TEST(VantixUpdate, AWatchThatSawNoPortSaysSo)
{
    test::CTempDir dir;
    const std::string path = dir.Write("image.bin", test::McuImage());
    // The signal goes once the watch has said it began: the handler is in place by then.
    const std::string script =
        "\"$0\" update --watch --match ffff:fffe \"$1\" > \"$2\" 2> \"$2.err\" & pid=$!; " +
        SignalOnceSaid("\"$2.err\"", "note: watching", "INT") +
        "wait $pid; rc=$?; cat \"$2.err\" >&2; cat \"$2\"; exit $rc";
    const test::SProcessResult r = RunInShell(script, {path, dir.PathOf("out")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "note: watching for serial ports of ffff:fffe; Ctrl-C ends\nnote: no serial port appeared\n");
    EXPECT_EQ(r.out, "");
}

// A stop during the transfer leaves a partial image: the command says so.
TEST(VantixUpdate, StopDuringTheTransferWarnsOfAPartialImage)
{
    test::CTempDir dir;
    const std::string path = dir.Write("image.bin", test::McuImage());
    const std::string script =
        "\"$0\" update --com \"$1\" \"$2\" > \"$3\" 2> \"$3.err\" & pid=$!; " +
        SignalOnceSaid("\"$3\"", "Send data", "INT") + "wait $pid; rc=$?; cat \"$3.err\" >&2; cat \"$3\"; exit $rc";
    auto device = StartDevice("3+:delay=3000");  // link and erase, then the data packets answer slowly
    const test::SProcessResult r = RunInShell(script, {device->DevicePath(), path, dir.PathOf("out")});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.out.find("Stop !"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("warning: the update on " + device->DevicePath() +
                         " was stopped in the data packet 1: the device may now hold a partial image and must be "
                         "updated again"),
              std::string::npos)
        << r.err;
}

// vantix with its standard streams on a terminal of the given width: `script`
// gives it a pseudo-terminal and copies what it writes there.
test::SProcessResult RunOnTerminal(int columns, const std::vector<std::string>& args)
{
    std::string command = "stty cols " + std::to_string(columns) + " rows 30; exec '" VANTIX_EXE "'";
    for (const std::string& arg : args) command += " '" + arg + "'";  // the tests' own paths: no quotes in them
    return test::RunProcess("/usr/bin/script", {"-qefc", command, "/dev/null"});
}

// The texts of the progress rows drawn for `device`: each ends with a clear to the line's end.
std::vector<std::string> RowsOf(const std::string& terminal, const std::string& device)
{
    std::vector<std::string> rows;
    const std::regex row("\\[" + device + "\\] [^\\x1b\\r\\n]*\\x1b\\[K");
    for (auto it = std::sregex_iterator(terminal.begin(), terminal.end(), row); it != std::sregex_iterator(); ++it)
        rows.push_back(it->str().substr(0, it->str().size() - 3));
    return rows;
}

// On a terminal, a link without an answer is mentioned while the command
// waits, with how long its time-out still leaves.
TEST(VantixUpdate, TerminalIsToldThatTheLinkIsStillAwaited)
{
    test::CTempDir dir;
    const std::string path = dir.Write("image.bin", test::McuImage());
    auto device = StartDevice("1+:silent");
    const test::SProcessResult r = RunOnTerminal(80, {"update", "--link-timeout", "6", "-c", device->DevicePath(), path});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    std::smatch notice;
    ASSERT_TRUE(std::regex_search(r.out, notice,
                                  std::regex("note: still waiting for the boot loader on " + device->DevicePath() +
                                             " to answer the link: [0-9]+ s so far, at most [0-9]+ s more \\(until "
                                             "[0-9]{2}:[0-9]{2}:[0-9]{2}\\); Ctrl-C stops")))
        << r.out;
    const size_t timeout = r.out.find("did not answer the link within 6 s");
    EXPECT_LT(static_cast<size_t>(notice.position(0)), timeout) << r.out;
}

// Several devices on a terminal: a progress row each, redrawn in place below
// the log, fitted to the width; a device that waits for an answer says for
// which packet, since when and how long it may still wait, one that has ended
// says how.
TEST(VantixUpdate, SeveralDevicesOnATerminalHaveARowEach)
{
    test::CTempDir dir;
    const Bytes image = test::McuImage();
    const std::string path = dir.Write("image.bin", image);
    auto fast = StartDevice();
    auto slow = StartDevice("3:delay=3000");  // the first data packet's answer comes 3 s late
    constexpr int kColumns = 80;
    const test::SProcessResult r =
        RunOnTerminal(kColumns, {"update", "-b", "460800", "-c", fast->DevicePath(), "-c", slow->DevicePath(), path});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(fast->Report().session.image, image);
    EXPECT_EQ(slow->Report().session.image, image);

    const std::vector<std::string> fastRows = RowsOf(r.out, fast->DevicePath());
    const std::vector<std::string> slowRows = RowsOf(r.out, slow->DevicePath());
    auto shows = [](const std::vector<std::string>& rows, const std::regex& pattern) {
        return std::any_of(rows.begin(), rows.end(), [&](const std::string& row) { return std::regex_search(row, pattern); });
    };
    EXPECT_TRUE(shows(fastRows, std::regex("\\] succeeded$"))) << r.out;
    EXPECT_TRUE(shows(slowRows, std::regex("\\] \\[#*\\.*\\] +[0-9]+%"))) << r.out;
    EXPECT_TRUE(shows(slowRows, std::regex("waiting for packet 1 since [0-9]{2}:[0-9]{2}:[0-9]{2}, up to 2 min [0-9]+ s "
                                           "more$")))
        << r.out;
    for (const auto* rows : {&fastRows, &slowRows})
        for (const std::string& row : *rows) EXPECT_LT(row.size(), static_cast<size_t>(kColumns)) << row;
    // The two rows are taken away together (up one line, clear to the end) before log lines.
    EXPECT_NE(r.out.find("\r\x1b[1A\x1b[J"), std::string::npos);
    // Log lines are not torn by the rows: each starts with its device.
    EXPECT_NE(r.out.find(std::string("[") + slow->DevicePath() + "] ### Succeed ! ###"), std::string::npos) << r.out;
}

// A file name longer than a log piece: its line is cut, but it still ends,
// on a whole character, and "File size" starts a line of its own. The path
// is made long with "./" steps and lined up so that the cut falls into an é.
TEST(VantixCheck, FileNameLongerThanALogPieceKeepsItsLineEnd)
{
    test::CTempDir dir;
    const std::string base = dir.Path().string() + "/";
    const std::string label = "File name : ";
    const size_t keep = 1023 - label.size() - 2;  // a log piece, less the label and CR LF
    ASSERT_LT(base.size() + 40, keep);
    std::string stepPath;  // up to 20 bytes short of the cut
    while (base.size() + stepPath.size() + 22 <= keep) stepPath += "./";
    std::string name = (keep - base.size() - stepPath.size()) % 2 ? "" : "a";
    for (int i = 0; i < 40; ++i) name += "\xC3\xA9";
    name += ".bin";
    dir.Write(name, test::McuImage());
    const std::string path = base + stepPath + name;
    ASSERT_GT(label.size() + path.size(), size_t{1023});

    const test::SProcessResult r = test::RunProcess(VANTIX_EXE, {"check", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // One byte short of the limit: the é it fell into is left out whole.
    EXPECT_EQ(r.out.rfind(label + path.substr(0, keep - 1) + "\nFile size :  24,576\n", 0), 0u) << r.out;
}

}  // namespace
}  // namespace vantix
