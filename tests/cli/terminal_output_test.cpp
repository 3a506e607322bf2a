#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "base/local_time.h"
#include "cli/terminal_output.h"
#include "protocol/frame.h"
#include "support/temp_dir.h"

namespace vantix {
namespace {

// Runs `write` against a terminal output whose log and message streams are
// temporary files, and returns what each stream received.
struct STerminalCapture {
    std::string log;
    std::string messages;
};

template <typename Fn>
STerminalCapture CaptureTerminal(CTerminalOutput::SOptions options, Fn write)
{
    std::FILE* log = std::tmpfile();
    std::FILE* messages = std::tmpfile();
    {
        CTerminalOutput out(log, messages, options);
        write(out);
    }
    auto slurp = [](std::FILE* f) {
        std::string text;
        std::rewind(f);
        for (int c; (c = std::fgetc(f)) != EOF;) text.push_back(static_cast<char>(c));
        std::fclose(f);
        return text;
    };
    return {slurp(log), slurp(messages)};
}

TEST(TerminalOutput, WritesLineEndsAsLineFeeds)
{
    auto captured = CaptureTerminal({}, [](CTerminalOutput& out) {
        out.Log("Send link A1...");
        out.Log("Ack link ok !\r");  // the LF follows in the next piece
        out.Log("\nSend eras...\r\n");
    });
    EXPECT_EQ(captured.log, "Send link A1...Ack link ok !\nSend eras...\n");
}

// A trace is shown with the gloss it carries, and alone where it has none.
TEST(TerminalOutput, TracesCarryTheirGloss)
{
    auto captured = CaptureTerminal({.linePrefix = "[COM3] ", .showTraces = true}, [](CTerminalOutput& out) {
        out.ConsoleTrace({"construct close", "the serial channel is released"});
        out.ConsoleTrace({"low latency refused: Operation not permitted", ""});
    });
    EXPECT_EQ(captured.messages, "[COM3] trace: construct close (the serial channel is released)\n"
                                 "[COM3] trace: low latency refused: Operation not permitted\n");
    EXPECT_EQ(captured.log, "");
}

// A station's board lines: as they are, or with -q alone in the log, each
// with when the board ended and how long it took.
TEST(TerminalOutput, BoardLinesAloneCarryTheirTimeOfDayAndDuration)
{
    station::SBoardResult result{2, "Fail", "data packet 2: code 04, a wrong value", {}, {}};
    result.started = std::chrono::system_clock::now();
    result.ended = result.started + std::chrono::milliseconds(3140);
    const auto write = [&](CTerminalOutput& out) {
        out.Log("\r\n[01] : ");
        out.AppendLogText("2026-12-31 17:12:14\r\n");
        out.Log("Send link A1...Ack link ok !\r\n");
        out.Log("### Fail ! ###\r\n\r\n");
        out.BoardResult(result);
    };
    const auto plain = CaptureTerminal({}, write);
    EXPECT_TRUE(plain.log.ends_with("### Fail ! ###\n\nboard 2: Fail (data packet 2: code 04, a wrong value)\n"))
        << plain.log;

    CTerminalOutput::SOptions quiet;
    quiet.resultOnly = quiet.boardLinesOnly = true;
    const auto alone = CaptureTerminal(quiet, write);
    std::tm local{};
    ASSERT_TRUE(LocalTime(std::chrono::system_clock::to_time_t(result.ended), local));
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    EXPECT_EQ(alone.log, std::string(clock) + " board 2: Fail in 3.1 s (data packet 2: code 04, a wrong value)\n");
    EXPECT_EQ(alone.messages, "");
}

// A long wait is a note on the message stream even under -q, where the log
// shows nothing: a wait of minutes must not look like a hang. Its end is
// told by the log's next line, not by another note.
TEST(TerminalOutput, ALongWaitIsANoteEvenWhenQuiet)
{
    CTerminalOutput::SOptions quiet;
    quiet.resultOnly = quiet.boardLinesOnly = true;
    quiet.linePrefix = "[COM3] ";
    quiet.port = "COM3";
    const SLongWait wait{{kCmdErase}, 5000, 1126000};
    const auto captured = CaptureTerminal(quiet, [&](CTerminalOutput& out) {
        out.Log("Send eras...\r\n");
        out.LongWait(wait);
        out.LongWait({{kCmdErase}, 7000, 0, true});
    });
    EXPECT_EQ(captured.log, "");
    EXPECT_EQ(captured.messages, "[COM3] note: " + LongWaitText(wait, "COM3") + "; Ctrl-C stops\n");
    EXPECT_TRUE(captured.messages.starts_with(
        "[COM3] note: still waiting for the boot loader on COM3 to answer the erase: 5 s so far, at most 18 min 46 s more"))
        << captured.messages;
}

TEST(TerminalOutput, PrefixedLinesAreWrittenWhole)
{
    auto captured = CaptureTerminal({.linePrefix = "[COM3] "}, [](CTerminalOutput& out) {
        out.Log("Send link A1...");
        out.Log("Ack link ok !\r\nSend eras...\r\nAck ");
        out.Log("eras ok !\r\n");
        out.ShowMessage(MessageKind::Error, "Open file err !");
    });
    EXPECT_EQ(captured.log, "[COM3] Send link A1...Ack link ok !\n[COM3] Send eras...\n[COM3] Ack eras ok !\n");
    EXPECT_EQ(captured.messages, "[COM3] error: Open file err !\n");
}

TEST(TerminalOutput, MessagesAreLabelledByKind)
{
    auto captured = CaptureTerminal({}, [](CTerminalOutput& out) {
        out.ShowMessage(MessageKind::Warning, "EDID format err start !");
        out.ConsoleTrace({"construct close", "the serial channel is released"});  // traces are off unless asked for
    });
    EXPECT_EQ(captured.messages, "warning: EDID format err start !\n");
    EXPECT_EQ(captured.log, "");
}

}  // namespace
}  // namespace vantix

namespace vantix {
namespace {

TEST(TerminalOutput, ProgressBarIsDrawnBetweenLogLinesAndErasedAtTheEnd)
{
    auto captured = CaptureTerminal({.linePrefix = "", .showTraces = false, .progressBar = true}, [](CTerminalOutput& out) {
        out.Log("Send data...\r\n");
        out.ProgressRange(2);
        out.ProgressStep();
        out.Log(".");  // a retry mark mid-line: no bar may be drawn behind it
        out.ProgressStep();
        out.Log("\r\n");
        out.ProgressSetPos(2);
        out.Log("Ack data ok !\r\n");
    });
    EXPECT_EQ(captured.log, "Send data...\n.\nAck data ok !\n");
    const std::string& bar = captured.messages;
    EXPECT_NE(bar.find("\r[############............]  50%  128 B / 256 B"), std::string::npos) << bar;
    EXPECT_NE(bar.find("\r[########################] 100%  256 B / 256 B"), std::string::npos) << bar;
    // The bar is taken away before the dot and ends erased.
    EXPECT_EQ(bar.substr(bar.size() - 4), "\r\x1b[J");
}

// A stall: the bar stays, what is awaited replaces the rate, which no longer
// holds; once answers come again the rate is back.
TEST(TerminalOutput, StallIsShownBesideTheBar)
{
    auto captured = CaptureTerminal({.linePrefix = "", .showTraces = false, .progressBar = true}, [](CTerminalOutput& out) {
        out.ProgressRange(4);
        out.ProgressStep();
        out.SetActivity("waiting for packet 2 since 12:03:04, up to 2 min 29 s more");
        out.SetActivity("");
    });
    const std::string& rows = captured.messages;
    EXPECT_NE(rows.find("\r\x1b[J[######..................]  25%  128 B / 512 B  waiting for packet 2 since 12:03:04, "
                        "up to 2 min 29 s more\x1b[K"),
              std::string::npos)
        << rows;
    EXPECT_NE(rows.find("\r\x1b[J[######..................]  25%  128 B / 512 B  "), rows.find("waiting")) << rows;
    EXPECT_NE(rows.find("/s  0:00 left", rows.find("waiting")), std::string::npos) << rows;  // the rate is back
}

// Several devices share a board: each draw puts every device's row, in the
// devices' order, and takes the old rows away first.
TEST(TerminalOutput, DevicesSharingABoardDrawEveryRow)
{
    std::FILE* log = std::tmpfile();
    std::FILE* messages = std::tmpfile();
    {
        CProgressBoard board(2);
        CTerminalOutput first(log, messages, {.linePrefix = "[A] ", .progressBar = true, .board = &board, .boardRow = 0});
        CTerminalOutput second(log, messages, {.linePrefix = "[B] ", .progressBar = true, .board = &board, .boardRow = 1});
        first.SetActivity("erasing");
        second.SetActivity("loading the image");
        first.Log("Ack eras ok !\r\n");
        first.EndProgress();
    }
    std::string text;
    std::rewind(messages);
    for (int c; (c = std::fgetc(messages)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(log);
    std::fclose(messages);
    EXPECT_EQ(text,
              "\r[A] erasing\x1b[K\n\x1b[K"                                           // A's row; B's is not set yet
              "\r\x1b[1A\x1b[J[A] erasing\x1b[K\n[B] loading the image\x1b[K"         // B's row comes
              "\r\x1b[1A\x1b[J"                                                       // away for A's log line
              "\r[A] erasing\x1b[K\n[B] loading the image\x1b[K"                       // and back
              "\r\x1b[1A\x1b[J");                                                     // away at the end
}

// A file or a CI log gets a plain line at every tenth of the transfer, each
// tenth once, whatever the number of packets.
TEST(TerminalOutput, ProgressInTenthsWhereNoLineCanBeRedrawn)
{
    CTerminalOutput::SOptions options;
    options.progressTenths = true;
    options.linePrefix = "[COM3] ";
    auto twenty = CaptureTerminal(options, [](CTerminalOutput& out) {
        out.ProgressRange(20);
        for (int i = 0; i < 21; ++i) out.ProgressStep();  // one beyond the end is held there
    });
    std::string expected;
    for (int tenth = 1; tenth <= 10; ++tenth) {
        char line[64];
        std::snprintf(line, sizeof line, "[COM3] progress: %3d%% (%d of 20 packets)\n", tenth * 10, tenth * 2);
        expected += line;
    }
    EXPECT_EQ(twenty.messages, expected);

    options.linePrefix.clear();
    auto three = CaptureTerminal(options, [](CTerminalOutput& out) {
        out.ProgressRange(3);
        for (int i = 0; i < 3; ++i) out.ProgressStep();
    });
    EXPECT_EQ(three.messages,
              "progress:  30% (1 of 3 packets)\nprogress:  60% (2 of 3 packets)\nprogress: 100% (3 of 3 packets)\n");
}

TEST(TerminalOutput, NoProgressBarUnlessAskedFor)
{
    auto captured = CaptureTerminal({}, [](CTerminalOutput& out) {
        out.ProgressRange(2);
        out.ProgressStep();
        out.ProgressStep();
    });
    EXPECT_EQ(captured.messages, "");
}

}  // namespace
}  // namespace vantix

namespace vantix {
namespace {

// A stream that fails a write is given up: what follows for it is dropped,
// not tried again, and the other stream goes on. The failing stream is a
// file opened for reading only, where every write fails; its error indicator,
// cleared after the first failure, shows whether another write was tried.
TEST(TerminalOutput, StreamThatFailsAWriteIsGivenUp)
{
    test::CTempDir dir;
    const std::string path = dir.Write("read-only", {});
    for (const bool logFails : {true, false}) {
        SCOPED_TRACE(logFails ? "log stream fails" : "message stream fails");
        std::FILE* failing = std::fopen(path.c_str(), "r");
        std::FILE* working = std::tmpfile();
        ASSERT_TRUE(failing && working);
        {
            CTerminalOutput out(logFails ? failing : working, logFails ? working : failing,
                                {.linePrefix = "", .showTraces = true, .progressBar = true});
            // The first write to each stream: one of them fails.
            out.Log("Send data...\r\n");
            out.ShowMessage(MessageKind::Warning, "EDID format err start !");
            EXPECT_EQ(out.LogLoss().lost, logFails);
            EXPECT_EQ(out.MessageLoss().lost, !logFails);
            std::clearerr(failing);

            out.ProgressRange(2);
            out.ProgressStep();
            out.ConsoleTrace({"SendCmd", ""});
            out.Log("Ack data ok !\r\nSend stop");
            out.ProgressStep();
            out.ShowMessage(MessageKind::Error, "Open file err !");
            out.Flush();
            EXPECT_FALSE(std::ferror(failing)) << "written to again after a failure";
            EXPECT_EQ(out.LogLoss().lost, logFails);
            EXPECT_EQ(out.MessageLoss().lost, !logFails);
        }
        std::string text;
        std::rewind(working);
        for (int c; (c = std::fgetc(working)) != EOF;) text.push_back(static_cast<char>(c));
        if (logFails) {
            for (const char* line : {"warning: EDID format err start !\n", "trace: SendCmd\n", "error: Open file err !\n"})
                EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        } else {
            EXPECT_EQ(text, "Send data...\nAck data ok !\nSend stop");
        }
        std::fclose(failing);
        std::fclose(working);
    }
}

}  // namespace
}  // namespace vantix
