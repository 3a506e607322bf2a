#pragma once
// IOperatorOutput for the command line: the log on one stream (CR LF as LF),
// message boxes as "error: TEXT" / "warning: TEXT" on another.
//
// A stream that fails a write is given up: what is still meant for it is
// dropped, not tried again. A log reader that went away or a full disk must
// cost the run nothing, and the command tells the loss at its end.

#include <chrono>
#include <deque>
#include <memory>
#include <cstdio>
#include <mutex>
#include <string>

#include "cli/progress_board.h"
#include "station/station_output.h"

namespace vantix {

// What became of the text meant for one stream.
struct SStreamLoss {
    bool lost = false;  // a write failed; everything from it on was dropped
    int error = 0;      // errno of the failed write, 0 when not known
};

class CTerminalOutput : public station::IStationOutput {
public:
    struct SOptions {
        // Put before every log and message line (several devices at once).
        // With a prefix, log lines are written whole, never torn by another device.
        std::string linePrefix;
        bool showTraces = false;  // console traces as "trace: TEXT (GLOSS)" on the message stream
        // A progress line drawn on the message stream while packets are counted.
        // Only for a terminal: it rewrites itself in place.
        bool progressBar = false;
        // Several devices share one board, a row each; without one, a
        // progress bar gets a board of its own.
        CProgressBoard* board = nullptr;
        size_t boardRow = 0;
        // -q: of the log only the result lines ("### Succeed ! ###").
        bool resultOnly = false;
        // -q on a station: of the log only each board's line, with when it
        // ended and how long it took.
        bool boardLinesOnly = false;
        // Where no progress line can be redrawn (a file, a CI log): a plain
        // line on the message stream at every tenth of the transfer.
        bool progressTenths = false;
        // The serial port, as a long wait's note names it.
        std::string port = {};
    };

    CTerminalOutput(std::FILE* log, std::FILE* messages, SOptions options);
    ~CTerminalOutput() override;

    void Log(std::string_view piece) override;
    void AppendLogText(std::string_view text) override;
    void ShowMessage(MessageKind kind, std::string_view text) override;
    void ConsoleTrace(const SConsoleTrace& trace) override;
    void SetStatus(std::string_view text) override;
    void ProgressBusy() override {}
    void ProgressRange(uint32_t maximum) override;
    void ProgressStep() override;
    void ProgressSetPos(uint32_t position) override;
    // A note on the message stream, -q or not: a wait of minutes must not look like a hang.
    void LongWait(const SLongWait& wait) override;

    // A board's line of a station, which -q shows too.
    void BoardResult(const station::SBoardResult& result) override;
    // Writes out a last unfinished line (with a prefix, lines wait for their end).
    void Flush() override;
    // What the device is doing, for its progress row: shown in place of the
    // bar before and after the transfer, and beside it during a stall. ""
    // shows the bar alone, or nothing.
    void SetActivity(std::string_view text);
    // Takes the progress line off the terminal for good (before a summary).
    void EndProgress();
    // One line of the wire trace (-v) on the message stream.
    void WireLine(std::string_view line);
    std::string Status() const;
    SStreamLoss LogLoss() const;
    SStreamLoss MessageLoss() const;

    // Terminals shared by several outputs write under this one lock.
    static std::mutex& StreamLock();

private:
    void WriteLogText(std::string_view text, bool show);
    // All with StreamLock held. Put: the whole text, flushed; false once the
    // stream has failed, now or before.
    bool Put(std::FILE* stream, SStreamLoss& loss, std::string_view text);
    void EraseBar();
    // The row's text, fitted to the terminal's width; "" when there is nothing to show.
    std::string RowText() const;
    // With StreamLock held: draws the board again as its rows stand.
    void RedrawBoard();
    // With StreamLock held: a progress line for each new tenth of the transfer.
    void TellTenth();
    void DrawBar(bool force);

    std::FILE* m_log;
    std::FILE* m_messages;
    SOptions m_options;
    std::string m_pending;  // text not yet written: a partial line, or a lone CR
    std::string m_status;
    mutable std::mutex m_lock;
    SStreamLoss m_logLoss;      // changed with m_lock and StreamLock held
    SStreamLoss m_messageLoss;  // changed with StreamLock held

    // The progress line: counting from ProgressRange until the position is set.
    bool m_counting = false;
    bool m_ended = false;
    std::string m_activity;
    std::unique_ptr<CProgressBoard> m_ownBoard;
    CProgressBoard* m_board = nullptr;  // m_options.board or m_ownBoard; null without a bar
    bool m_atLineStart = true;
    uint32_t m_maximum = 0;
    uint32_t m_position = 0;
    uint32_t m_tenthsTold = 0;
    // (time, position) of the steps of the last few seconds: the rate and the
    // time left come from recent progress, so a stall does not skew them for long.
    std::deque<std::pair<std::chrono::steady_clock::time_point, uint32_t>> m_recent;
    std::chrono::steady_clock::time_point m_countStart;
};

}  // namespace vantix
