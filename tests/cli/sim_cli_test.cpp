// vantix sim run as a separate process, its line driven by hand-written frames.
// POSIX only: the command serves pseudo-terminals and serial devices there.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_timing.h"
#include "serial/rs_com.h"
#include "sim/host_frames.h"
#include "support/image_builder.h"
#include "support/pty_master.h"
#include "support/recording_output.h"
#include "support/run_process.h"
#include "support/temp_dir.h"
#include "support/time_bounds.h"

namespace vantix {
namespace {

using test::Frame;

std::string ReadText(const std::string& path)
{
    const std::vector<uint8_t> bytes = test::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// `vantix sim ARGS` running in the background: its pid and the line it
// printed first (the device path).
class CSimProcess {
public:
    // Environment, arguments and paths go into the shell line unquoted, so none of them may hold
    // spaces or characters that the shell treats specially. Standard error goes to a file because
    // the pipe carries only standard output.
    CSimProcess(const std::string& env, const std::string& args, const std::string& errPath)
    {
        // The shell prints its pid, then becomes vantix.
        const std::string command = "echo $$; exec env " + env + " " VANTIX_EXE " sim " + args + " 2>" + errPath;
        m_pipe = ::popen(command.c_str(), "r");
        if (!m_pipe) return;
        // The order of the two reads matters: the shell's pid comes first, the device path second.
        // The second read waits until vantix prints its line, so a test can open the device as
        // soon as the constructor returns. If vantix ends before that, the path is empty.
        m_pid = std::atoi(Line().c_str());
        m_devicePath = Line();
    }
    // A process that nobody waited for is killed first, because pclose waits for its end and a
    // device that goes on serving would hold up the test forever. After Wait() the pipe is null
    // and no signal is sent, since the pid may by then belong to another process.
    ~CSimProcess()
    {
        if (m_pipe) {
            ::kill(m_pid, SIGKILL);
            ::pclose(m_pipe);
        }
    }
    pid_t Pid() const { return m_pid; }
    const std::string& DevicePath() const { return m_devicePath; }
    // The exit code once it ends; -1 when it did not end normally.
    int Wait()
    {
        const int status = ::pclose(m_pipe);
        m_pipe = nullptr;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    // Reads one line of at most 511 characters and drops its newline. At the end of the output it
    // gives an empty string.
    std::string Line()
    {
        char line[512] = {};
        if (!std::fgets(line, sizeof line, m_pipe)) return {};
        std::string text = line;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    // Null when the process could not be started or Wait() has already collected it.
    std::FILE* m_pipe = nullptr;
    pid_t m_pid = -1;
    std::string m_devicePath;
};

// One frame out through the channel, the answer byte back (-1: none).
int Exchange(CRsCom& com, const Frame& bytes)
{
    // -2 stands for a frame that did not go out whole, so a failed write is told apart from
    // silence. A real answer is 0 to 255 and cannot be confused with either.
    if (com.WritePort(bytes.data(), static_cast<uint32_t>(bytes.size())) != bytes.size()) return -2;
    uint8_t answer = 0;
    const ReadResult r = com.ReadByte(answer);
    // Drops whatever came in after the answer, so that the next exchange does not take an old byte
    // for its own answer.
    com.PurgeReceive();
    return r == ReadResult::Byte ? answer : -1;
}

class VantixSim : public testing::Test {
protected:
    test::CTempDir m_dir;
    CRecordingOutput m_out;
};

TEST_F(VantixSim, OnceServesOneUpdateAndWritesItsFiles)
{
    // The same eight bytes as in VANTIX_FW_KEY below. The data frames are made with them, and the
    // image only comes back unchanged if the device uses the same key.
    const FwKey key = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    const std::string out = m_dir.PathOf("image.bin");
    const std::string transcript = m_dir.PathOf("transcript.txt");
    const std::string err = m_dir.PathOf("err.txt");
    CSimProcess sim("VANTIX_FW_KEY=0011223344556677", "--once --out " + out + " --transcript " + transcript, err);
    ASSERT_EQ(sim.DevicePath().rfind("/dev/", 0), 0u) << sim.DevicePath();

    const test::Bytes image = test::CpldImage(300);
    CRsCom com(m_out.Tracer());
    ASSERT_EQ(com.OpenPort(sim.DevicePath(), test::kTestLine), 1);
    const Frame hop = test::LinkHop({0xC0}, 1);
    // The first 4 bytes go out without waiting for an answer; Exchange sends the rest and reads
    // the one answer to the whole. The transcript shows the link as a single line all the same.
    ASSERT_EQ(com.WritePort(hop.data(), 4), 4u);
    EXPECT_EQ(Exchange(com, Frame(hop.begin() + 4, hop.end())), 0xF0);
    EXPECT_EQ(Exchange(com, test::EraseFrame(0, 300)), 0xF0);
    for (const Frame& data : test::DataFrames(image, true, key)) EXPECT_EQ(Exchange(com, data), 0xF0);
    EXPECT_EQ(Exchange(com, test::kStopFrame), 0x78);
    com.ClosePort();

    // --once makes the process end by itself after the session. Its files are read only after
    // that, when they are complete.
    EXPECT_EQ(sim.Wait(), 0);
    EXPECT_EQ(test::ReadFileBytes(out), image);
    const std::string lines = ReadText(transcript);
    EXPECT_EQ(lines.rfind("01 C0 01 C0\n02 ", 0), 0u) << lines;
    EXPECT_NE(lines.find("\n04 FA 01 FF\n"), std::string::npos) << lines;
    // The 6 frames are the link, the erase, the stop and 3 data frames, which the 300 bytes take.
    EXPECT_EQ(ReadText(err), "vantix sim: frames 6, sessions 1, stops 1, torn frames 0\n");
}

// The flash window holds what it was given, and an MCU update lands at the
// erase's start: below it the boot loader stays, beyond it the older image.
TEST_F(VantixSim, FlashHoldsItsFilesAndTheUpdateAtItsPlace)
{
    const test::Bytes boot = test::PseudoRandomBytes(0x4000, 1);
    const test::Bytes older = test::PseudoRandomBytes(0x2000, 2);
    const std::string flashOut = m_dir.PathOf("flash.bin");
    const std::string err = m_dir.PathOf("err.txt");
    // The two files lie end to end: 0x4000 bytes from 0, then 0x2000 bytes from 0x4000 up to
    // 0x6000. An offset may be given in decimal or with 0x.
    CSimProcess sim("", "--once --flash " + m_dir.Write("boot.bin", boot) + "@0 --flash " +
                            m_dir.Write("older.bin", older) + "@0x4000 --flash-out " + flashOut,
                    err);
    ASSERT_EQ(sim.DevicePath().rfind("/dev/", 0), 0u) << sim.DevicePath() << ReadText(err);

    // An image of 0x1000 bytes that ends at 0x5000 starts at 0x4000, the address in the erase
    // below. The two have to be changed together.
    const test::Bytes image = test::McuImage({.length = 0x1000, .endOffset = 0x5000});
    CRsCom com(m_out.Tracer());
    ASSERT_EQ(com.OpenPort(sim.DevicePath(), test::kTestLine), 1);
    const Frame hop = test::LinkHop({0xA1}, 1);
    ASSERT_EQ(com.WritePort(hop.data(), 4), 4u);
    EXPECT_EQ(Exchange(com, Frame(hop.begin() + 4, hop.end())), 0xF0);
    EXPECT_EQ(Exchange(com, test::EraseFrame(0x4000, 0x1000)), 0xF0);
    for (const Frame& data : test::DataFrames(image, true)) EXPECT_EQ(Exchange(com, data), 0xF0);
    EXPECT_EQ(Exchange(com, test::kStopFrame), 0x78);
    com.ClosePort();

    EXPECT_EQ(sim.Wait(), 0) << ReadText(err);
    // 0x4000 bytes of the boot file, 0x1000 of the new image, then the older file from its byte
    // 0x1000 on, which lies at 0x5000. That makes 0x6000 bytes, so the file written ends where the
    // older image ends.
    test::Bytes expected = boot;
    expected.insert(expected.end(), image.begin(), image.end());
    expected.insert(expected.end(), older.begin() + 0x1000, older.end());
    EXPECT_EQ(test::ReadFileBytes(flashOut), expected);
}

TEST_F(VantixSim, StopSignalEndsServing)
{
    // Either signal must give a normal exit with status 0 and complete files. The signal's number
    // is in the file names, so the second turn cannot pass on what the first one wrote.
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const std::string transcript = m_dir.PathOf("transcript" + std::to_string(signal) + ".txt");
        const std::string err = m_dir.PathOf("err" + std::to_string(signal) + ".txt");
        // Without --once the device would go on serving, so only the signal can end it.
        CSimProcess sim("", "--fault 2+:silent --transcript " + transcript, err);
        CRsCom com(m_out.Tracer());
        ASSERT_EQ(com.OpenPort(sim.DevicePath(), test::kTestLine), 1);
        // The silent frame is given up only when the read times out, so these values bound how
        // long each turn waits.
        ASSERT_TRUE(com.SetTimeouts({3, 3, 200, 3, 500}));
        const Frame hop = test::LinkHop({0xA1}, 1);
        ASSERT_EQ(com.WritePort(hop.data(), 4), 4u);
        EXPECT_EQ(Exchange(com, Frame(hop.begin() + 4, hop.end())), 0xF0);
        EXPECT_EQ(Exchange(com, test::kStopFrame), -1);  // silent from the second frame on
        com.ClosePort();

        ASSERT_EQ(::kill(sim.Pid(), signal), 0);
        EXPECT_EQ(sim.Wait(), 0);
        EXPECT_EQ(ReadText(transcript), "01 A1 01 A1\n04 FA 01 FF\n");
        // The unanswered stop frame is received, written to the transcript and counted among the 2
        // frames, but it does not count as a stop.
        EXPECT_EQ(ReadText(err), "vantix sim: frames 2, sessions 1, stops 0, torn frames 0\n");
    }
}

// --latency reaches the device: an answer to a frame sent right after the
// last answer (just after a tick) waits nearly the whole period.
TEST_F(VantixSim, LatencyHoldsAnswersForTheTimer)
{
    // Close to the longest period that --latency takes, 255 ms, so that the wait stands out
    // clearly from the time an exchange takes anyway.
    constexpr long long kPeriodMs = 250;
    CSimProcess sim("", "--once --latency " + std::to_string(kPeriodMs), m_dir.PathOf("err.txt"));
    CRsCom com(m_out.Tracer());
    ASSERT_EQ(com.OpenPort(sim.DevicePath(), test::kTestLine), 1);
    const Frame hop = test::LinkHop({0xA1}, 1);
    ASSERT_EQ(com.WritePort(hop.data(), 4), 4u);
    EXPECT_EQ(Exchange(com, Frame(hop.begin() + 4, hop.end())), 0xF0);
    // The clock starts when the link's answer has just arrived, which is just after a tick.
    // Starting it earlier would count the link's own wait too.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Exchange(com, test::kStopFrame), 0x78);
    const long long ms = test::MsSince(start);
    // With 250 ms the answer may come after 240 ms at the earliest. If the option did not reach
    // the device, the answer would come almost at once and fail here.
    EXPECT_GE(ms, kPeriodMs - 10);
    EXPECT_LT(ms, test::AtMostMs(kPeriodMs));
    com.ClosePort();
    EXPECT_EQ(sim.Wait(), 0);
}

// --check-vectors reaches the device: an MCU image that its key does not
// decrypt into a vector table is refused with code 10.
TEST_F(VantixSim, CheckVectorsRefusesAnImageOfAnotherKey)
{
    CSimProcess sim("", "--once --check-vectors", m_dir.PathOf("err.txt"));
    CRsCom com(m_out.Tracer());
    ASSERT_EQ(com.OpenPort(sim.DevicePath(), test::kTestLine), 1);
    const Frame hop = test::LinkHop({0xA1}, 1);
    ASSERT_EQ(com.WritePort(hop.data(), 4), 4u);
    EXPECT_EQ(Exchange(com, Frame(hop.begin() + 4, hop.end())), 0xF0);
    const test::Bytes image = test::McuImage({.length = 0x200, .endOffset = 0x5000});
    // The image ends at 0x5000 and is 0x200 bytes long, so the erase starts at 0x4E00.
    EXPECT_EQ(Exchange(com, test::EraseFrame(0x4E00, 0x200)), 0xF0);
    // Only the first frame is sent with the other key, and it is already refused.
    EXPECT_EQ(Exchange(com, test::DataFrames(image, true, {1, 2, 3, 4, 5, 6, 7, 8}).front()), 0x5A);
    // The same image, now made with the default key, is accepted from its first frame without a
    // new link or erase: the refusal has neither ended the session nor used up the frame's place.
    for (const Frame& data : test::DataFrames(image, true)) EXPECT_EQ(Exchange(com, data), 0xF0);
    EXPECT_EQ(Exchange(com, test::kStopFrame), 0x78);
    com.ClosePort();
    EXPECT_EQ(sim.Wait(), 0);
}

// An answer to the stop that comes late still comes: the device holds its
// session until it is out, whether the device then ends (--once) or its
// board leaves the line (--board).
TEST_F(VantixSim, ALateAnswerToTheStopStillReachesTheHost)
{
    constexpr long long kLateMs = 300;
    // The fault is set on frame 2, which is the stop here: the link is frame 1, and no erase or
    // data is sent between them.
    const std::string late = "2:late=" + std::to_string(kLateMs);
    for (const std::string& args : {"--once --fault " + late, "--board " + late + " --board -"}) {
        SCOPED_TRACE(args);
        // Both turns use the same err.txt. The shell empties it when it starts the second process,
        // so the text read at the end is that turn's alone.
        CSimProcess sim("", args, m_dir.PathOf("err.txt"));
        CRsCom com(m_out.Tracer());
        // The timeouts stay as OpenPort sets them. They have to be longer than the 300 ms, or
        // Exchange would give -1 before the answer comes.
        ASSERT_EQ(com.OpenPort(sim.DevicePath(), test::kTestLine), 1);
        const Frame hop = test::LinkHop({0xA1}, 1);
        ASSERT_EQ(com.WritePort(hop.data(), 4), 4u);
        EXPECT_EQ(Exchange(com, Frame(hop.begin() + 4, hop.end())), 0xF0);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Exchange(com, test::kStopFrame), 0x78);
        const long long ms = test::MsSince(start);
        EXPECT_GE(ms, kLateMs - 10);
        com.ClosePort();
        // With --once the device ends by itself after the stop. With two boards it goes on for the
        // second one, which never gets a session, so it needs a signal, and its summary counts 1
        // of 2.
        if (args.starts_with("--once")) {
            EXPECT_EQ(sim.Wait(), 0);
        } else {
            ::kill(sim.Pid(), SIGTERM);
            EXPECT_EQ(sim.Wait(), 0);
            EXPECT_NE(ReadText(m_dir.PathOf("err.txt")).find("boards 1 of 2 left the line, 1 of them finished"),
                      std::string::npos)
                << ReadText(m_dir.PathOf("err.txt"));
        }
    }
}

TEST_F(VantixSim, HelpDescribesTheLatencyTimer)
{
    const test::SProcessResult r = test::RunProcess(VANTIX_EXE, {"sim", "--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("--latency MS"), std::string::npos) << r.out;
    // The phrase has to stand on one line of the help; wrapping the text inside it would fail this
    // test.
    EXPECT_NE(r.out.find("only when the timer next expires"), std::string::npos) << r.out;
}

TEST_F(VantixSim, ServesAGivenDeviceWithItsOwnPreamble)
{
    // The test holds the master; vantix sim serves the slave.
    test::CPtyMaster master;
    const std::string out = m_dir.PathOf("image.bin");
    // RunProcess returns only when vantix has ended, so it runs in a thread of its own while the
    // test plays the host. The thread uses `master` and `out` by reference; both are declared
    // before `run`, whose destructor waits for the thread, so they outlive it.
    auto run = std::async(std::launch::async, [&] {
        return test::RunProcess(VANTIX_EXE, {"sim", "--once", "--device", master.SlavePath(), "--preamble",
                                             "01020304", "--out", out});
    });
    // Like a host, send the link again until the device is there to answer.
    const Frame hop = test::LinkHop({0xF1}, 1, {0x01, 0x02, 0x03, 0x04});
    std::vector<uint8_t> answer;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(test::StartWithinMs());
    while (answer.empty() && std::chrono::steady_clock::now() < until) {
        ASSERT_TRUE(master.Write(hop));
        answer = master.Read(1, test::kLinkReadMs);
        // Before vantix opens the line the read returns at once.
        if (answer.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(test::kLinkReadMs));
    }
    ASSERT_EQ(answer, Frame{0xF0});
    // A leftover 0xF0 looks just like the answer to the erase. Left in the line, it would put
    // every later read one answer ahead of its frame.
    master.Read(64, 2 * test::kLinkReadMs);  // answers to link packets that waited for the device

    const test::Bytes html = test::HtmlBundle();
    ASSERT_TRUE(master.Write(test::EraseFrame(0, static_cast<uint32_t>(html.size()))));
    EXPECT_EQ(master.Read(1, test::AnswerWithinMs()), Frame{0xF0});
    for (const Frame& data : test::DataFrames(html, false)) {
        ASSERT_TRUE(master.Write(data));
        EXPECT_EQ(master.Read(1, test::AnswerWithinMs()), Frame{0xF0});
    }
    ASSERT_TRUE(master.Write(test::kStopFrame));
    EXPECT_EQ(master.Read(1, test::AnswerWithinMs()), Frame{0x78});

    const test::SProcessResult r = run.get();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // With --device, standard output is the given path and nothing more.
    EXPECT_EQ(r.out, master.SlavePath() + "\n");
    EXPECT_EQ(test::ReadFileBytes(out), html);
}

TEST_F(VantixSim, BadOptionsAreRefused)
{
    // `says` is the beginning of the expected message and `env` is added for that run. Status 2 is
    // for arguments or variables that are wrong in themselves; the last case is well formed and
    // fails only when the device is opened, so it gives 1. 0 and 256 lie just outside the range of
    // --latency, and "16ms" shows that text after the number is refused. /dev/null can be read, so
    // those cases fail on the offset alone.
    const struct {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
        int exitCode;
        const char* says;
    } cases[] = {
        {{"--fault", "3:loud"}, {}, 2, "vantix sim: fault '3:loud': unknown action 'loud'"},
        {{"--fault", "1:silent", "--fault", "0:twice"}, {}, 2, "vantix sim: fault '0:twice': "},
        {{"--key", "0011"}, {}, 2, "vantix sim: --key must be 16 hexadecimal digits"},
        {{"--preamble", "A55A3CCX"}, {}, 2, "vantix sim: --preamble must be 8 hexadecimal digits"},
        {{"--baud-timing", "fast"}, {}, 2, "vantix sim: --baud-timing must be"},
        {{"--frame-gap", "0"}, {}, 2, "vantix sim: --frame-gap must be"},
        {{"--latency", "0"}, {}, 2, "vantix sim: --latency must be 1 to 255 ms"},
        {{"--latency", "256"}, {}, 2, "vantix sim: --latency must be 1 to 255 ms"},
        {{"--latency", "16ms"}, {}, 2, "vantix sim: --latency must be 1 to 255 ms"},
        {{"--bogus"}, {}, 2, "vantix sim: unknown option '--bogus'"},
        {{"COM3"}, {}, 2, "vantix sim: unexpected argument 'COM3'"},
        {{"--out"}, {}, 2, "vantix sim: option '--out' needs a value"},
        {{"--flash", "boot.bin"}, {}, 2, "vantix sim: --flash boot.bin: give FILE@OFFSET"},
        {{"--flash", "/nonexistent/boot.bin@0"}, {}, 2, "vantix sim: --flash /nonexistent/boot.bin@0: cannot read"},
        {{"--flash", "/dev/null@0x400000"}, {}, 2, "vantix sim: --flash /dev/null@0x400000: the offset must lie"},
        {{"--flash", "/dev/null@4k"}, {}, 2, "vantix sim: --flash /dev/null@4k: the offset must lie"},
        {{"--flash-out", ""}, {}, 2, "vantix sim: --flash-out needs a path"},
        {{}, {{"VANTIX_LINK_PREAMBLE", "A55A"}}, 2, "vantix sim: VANTIX_LINK_PREAMBLE must be 8 hexadecimal digits"},
        {{"--device", "/nonexistent/tty"}, {}, 1, "vantix sim: open /nonexistent/tty: "},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"sim"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(testing::Message() << c.says);
        const test::SProcessResult r = test::RunProcess(VANTIX_EXE, args, c.env);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << r.err;
        // No device path may be printed before a refusal, since a caller takes the first line as
        // the sign that the device is ready.
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace vantix
