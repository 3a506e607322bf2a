#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "protocol/update_run.h"
#include "support/temp_dir.h"
#include "ui/recording_output.h"
#include "ui/terminal_output.h"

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

TEST(FormatPiece, CutsAtTheLogPieceLimit)
{
    const std::string longText(5000, 'x');
    EXPECT_EQ(FormatPiece("%s", longText.c_str()).size(), kMaxLogPiece);
    EXPECT_EQ(FormatPiece("File size : %3d,", 12), "File size :  12,");
}

bool IsUtf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

std::string Repeat(const std::string& unit, size_t times)
{
    std::string text;
    for (size_t i = 0; i < times; ++i) text += unit;
    return text;
}

// A piece cut at the limit keeps the line end its text ended with, or the
// next piece would continue its line; and it ends on a whole character.
TEST(FormatPiece, CutPieceKeepsItsLineEndAndWholeCharacters)
{
    const struct {
        std::string body;
        std::string lineEnd;
    } cases[] = {
        {std::string(2000, 'x'), "\r\n"},
        {std::string(2000, 'x'), "\n"},
        {std::string(2000, 'x'), ""},
        {Repeat("\xC3\xA9", 600), "\r\n"},          // é: the limit falls inside one
        {Repeat("\xE2\x82\xAC", 400), "\n"},        // €
        {Repeat("\xF0\x9F\x94\x8C", 300), "\r\n"},  // a four-byte character
        {std::string(kMaxLogPiece - 2, 'x'), "\r\n"}, // fits exactly: not cut
    };
    for (const auto& c : cases) {
        const std::string text = c.body + c.lineEnd;
        SCOPED_TRACE(testing::Message() << text.size() << " bytes ending " << testing::PrintToString(c.lineEnd));
        const std::string piece = FormatPiece("%s", text.c_str());
        if (text.size() <= kMaxLogPiece) {
            EXPECT_EQ(piece, text);
            continue;
        }
        ASSERT_LE(piece.size(), kMaxLogPiece);
        ASSERT_TRUE(piece.ends_with(c.lineEnd));
        const std::string kept = piece.substr(0, piece.size() - c.lineEnd.size());
        EXPECT_FALSE(kept.ends_with('\r'));
        EXPECT_EQ(text.rfind(kept, 0), 0u);
        EXPECT_TRUE(IsUtf8(piece));
        // Nothing more is dropped than the character the limit fell into.
        EXPECT_GT(piece.size(), kMaxLogPiece - 4);
    }
}

TEST(UpdateRunOutput, SizeLinePiecesStayOnOneLine)
{
    CRecordingOutput out;
    CUpdateRun run(out);
    run.AddLog("File size : %d,", 1);
    run.AddLog("%03d,", 234);
    run.AddLog("%03d\r\n", 567);
    EXPECT_EQ(out.LogText(), "File size : 1,234,567\r\n");
    EXPECT_EQ(out.LogCalls(), 3u);
}

TEST(UpdateRunOutput, AppendedTextShowsWithTheNextPiece)
{
    CRecordingOutput out;
    CUpdateRun run(out);
    run.AddLog("\r\n[%02d] : ", 1);
    run.AppendLogText("2026-12-15 10:00:00\r\n");
    EXPECT_EQ(out.ShownLogText(), "\r\n[01] : ");
    run.AddLog("File name : x\r\n");
    EXPECT_EQ(out.ShownLogText(), "\r\n[01] : 2026-12-15 10:00:00\r\nFile name : x\r\n");
}

TEST(UpdateRunOutput, MessageBoxLeavesTheProgressNormalAndEmpty)
{
    CRecordingOutput out;
    CUpdateRun run(out);
    run.m_imageSize = 300;
    out.ProgressBusy();
    run.ShowMsg(MessageKind::Error, "File size %d is too max !", 9);
    EXPECT_EQ(out.Messages(), std::vector<std::string>{"File size 9 is too max !"});
    const auto progress = out.Progress();
    EXPECT_FALSE(progress.busy);
    EXPECT_EQ(progress.maximum, 2u);
    EXPECT_EQ(progress.position, 0u);
}

TEST(RecordingOutput, ProgressStepIsHeldAtTheMaximum)
{
    CRecordingOutput out;
    out.ProgressRange(ProgressUnits(300));
    for (int i = 0; i < 3; ++i) out.ProgressStep();
    EXPECT_EQ(out.Progress().position, 2u);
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
        out.ConsoleTrace("关闭串口");  // traces are off unless asked for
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
    EXPECT_EQ(bar.substr(bar.size() - 4), "\r\x1b[K");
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
            out.ConsoleTrace("SendCmd");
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
