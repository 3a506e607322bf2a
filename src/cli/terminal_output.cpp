/*
 * Turns log pieces, messages and progress calls into text on two stdio streams, the log on one,
 * messages and the progress board on the other. Log text gathers in m_pending until it may be
 * shown, then goes through Put, which remembers a failed write and drops what follows. Writers of
 * log and message lines erase the board before their text, and it is drawn again only while the
 * log stands at a line start. m_lock guards one object's state, StreamLock the streams that
 * objects share; where both are needed, m_lock is taken first.
 */
#include "cli/terminal_output.h"

#include <algorithm>
#include <cerrno>

#include "cli/console_init.h"
#include "cli/progress_bar_text.h"

namespace vantix {

namespace {
constexpr std::chrono::seconds kRateWindow{5};
}

std::mutex& CTerminalOutput::StreamLock()
{
    static std::mutex lock;
    return lock;
}

// The streams and a shared board are borrowed: the destructor still writes through them, so they
// must outlive this object.
CTerminalOutput::CTerminalOutput(std::FILE* log, std::FILE* messages, SOptions options)
    : m_log(log), m_messages(messages), m_options(std::move(options))
{
    // m_board stays null here, even when the options name a board, and that turns off all drawing
    // and erasing.
    if (!m_options.progressBar) return;
    if (!m_options.board) {
        m_ownBoard = std::make_unique<CProgressBoard>(1);
        m_options.boardRow = 0;
    }
    m_board = m_options.board ? m_options.board : m_ownBoard.get();
}

CTerminalOutput::~CTerminalOutput() { Flush(); }

// The log box's line ends are CR LF; a terminal wants LF. A CR at the end of a
// piece waits in m_pending in case its LF comes with the next piece. Appended
// text waits too: it shows with the next piece, as in the log box.
void CTerminalOutput::WriteLogText(std::string_view text, bool show)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Once the log is lost nothing more is gathered, so m_pending cannot grow for the rest of the
    // run.
    if (m_logLoss.lost) return;
    m_pending.append(text);
    if (!show) return;

    size_t n = m_pending.size();
    // "ab\r" writes "ab" and keeps the CR; if "\nc" follows, the joined "\r\nc" comes out as
    // "\nc".
    const bool trailingCr = n > 0 && m_pending[n - 1] == '\r';
    if (trailingCr) --n;
    std::string converted;
    for (size_t i = 0; i < n; ++i) {
        // Only a CR directly before an LF is dropped; any other CR passes through.
        if (m_pending[i] == '\r' && i + 1 < n && m_pending[i + 1] == '\n') continue;
        converted.push_back(m_pending[i]);
    }

    std::string out;
    std::string tail;
    if (m_options.linePrefix.empty()) {
        out = std::move(converted);
    } else {
        // With the prefix "X: ", "a\nb" gives out "X: a\n" and leaves "b" as the tail until its
        // own line end comes.
        size_t start = 0;
        for (size_t end; (end = converted.find('\n', start)) != std::string::npos; start = end + 1) {
            out += m_options.linePrefix;
            out.append(converted, start, end - start + 1);
        }
        tail = converted.substr(start);
    }
    m_pending = tail + (trailingCr ? "\r" : "");
    if (out.empty()) return;
    // Taken inside m_lock, as in the progress methods; the opposite order in one place could
    // deadlock two threads.
    std::lock_guard<std::mutex> streams(StreamLock());
    EraseBar();
    if (!Put(m_log, m_logLoss, out)) {
        m_pending.clear();
        return;
    }
    // A waiting CR or tail counts as an unfinished line, so the board stays off until the line is
    // complete.
    m_atLineStart = m_pending.empty() && out.back() == '\n';
    // Forced because the board was just erased; a draw held back by the rate limit would leave it
    // missing.
    DrawBar(true);
}

void CTerminalOutput::Log(std::string_view piece)
{
    // The test is made on each piece as it comes, so with resultOnly a result line must start its
    // own piece.
    if (m_options.boardLinesOnly || (m_options.resultOnly && !piece.starts_with("### "))) return;
    WriteLogText(piece, true);
}

void CTerminalOutput::BoardResult(const station::SBoardResult& result)
{
    const std::string line =
        m_options.boardLinesOnly ? station::TimedBoardResultText(result) : station::BoardResultText(result);
    // Goes straight to WriteLogText, past the filter in Log that would drop it under either quiet
    // option.
    WriteLogText(line + "\r\n", true);
}

void CTerminalOutput::AppendLogText(std::string_view text)
{
    // Dropped rather than kept pending, or it would come out in front of the next result line.
    if (m_options.resultOnly || m_options.boardLinesOnly) return;
    WriteLogText(text, false);
}

void CTerminalOutput::Flush()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_pending.empty() || m_logLoss.lost) return;
    std::string out = m_options.linePrefix + m_pending;
    // A CR still waiting for its LF becomes the line end itself: "ab\r" is written as "ab\n", not
    // with a stray CR.
    if (out.back() == '\r') out.back() = '\n';
    else out.push_back('\n');
    m_pending.clear();
    std::lock_guard<std::mutex> streams(StreamLock());
    EraseBar();
    Put(m_log, m_logLoss, out);
}

void CTerminalOutput::ShowMessage(MessageKind kind, std::string_view text)
{
    const char* label = kind == MessageKind::Error ? "error" : kind == MessageKind::Warning ? "warning" : "note";
    std::string line = m_options.linePrefix;
    line.append(label).append(": ").append(text).push_back('\n');
    std::lock_guard<std::mutex> streams(StreamLock());
    EraseBar();
    Put(m_messages, m_messageLoss, line);
    // Draws the rows as last set; working out a new row would read state guarded by m_lock, which
    // is not held here.
    RedrawBoard();
}

void CTerminalOutput::LongWait(const SLongWait& wait)
{
    if (wait.over) return;  // the log's next line says how it ended
    ShowMessage(MessageKind::Info, LongWaitText(wait, m_options.port) + "; Ctrl-C stops");
}

void CTerminalOutput::ConsoleTrace(const SConsoleTrace& trace)
{
    if (!m_options.showTraces) return;
    std::string line = m_options.linePrefix;
    line.append("trace: ").append(trace.text);
    if (!trace.gloss.empty()) line.append(" (").append(trace.gloss).append(")");
    line.push_back('\n');
    std::lock_guard<std::mutex> streams(StreamLock());
    EraseBar();
    Put(m_messages, m_messageLoss, line);
    RedrawBoard();
}

void CTerminalOutput::WireLine(std::string_view text)
{
    std::string line = m_options.linePrefix;
    line.append(text).push_back('\n');
    std::lock_guard<std::mutex> streams(StreamLock());
    EraseBar();
    Put(m_messages, m_messageLoss, line);
    RedrawBoard();
}

void CTerminalOutput::SetStatus(std::string_view text)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_status = text;
}

std::string CTerminalOutput::Status() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_status;
}

SStreamLoss CTerminalOutput::LogLoss() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_logLoss;
}

SStreamLoss CTerminalOutput::MessageLoss() const
{
    // Messages are written without m_lock, so only StreamLock protects this loss.
    std::lock_guard<std::mutex> streams(StreamLock());
    return m_messageLoss;
}

void CTerminalOutput::ProgressRange(uint32_t maximum)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_maximum = maximum;
    m_position = 0;
    m_tenthsTold = 0;
    m_counting = true;
    m_countStart = std::chrono::steady_clock::now();
    // The starting entry gives the first step something to measure its rate against.
    m_recent.assign(1, {m_countStart, 0});
}

void CTerminalOutput::ProgressStep()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_position < m_maximum) ++m_position;
    const auto now = std::chrono::steady_clock::now();
    // The loop below keeps one step from before the window as the base. With steps at 0, 3, 6 and
    // 9 s, the one at 0 goes, and the rate is taken from 3 s to 9 s.
    m_recent.emplace_back(now, m_position);
    while (m_recent.size() > 2 && now - m_recent[1].first > kRateWindow) m_recent.pop_front();
    std::lock_guard<std::mutex> streams(StreamLock());
    // The last step is forced, so that the full bar is not held back by the rate limit.
    DrawBar(m_position == m_maximum);
    TellTenth();
}

void CTerminalOutput::TellTenth()
{
    if (!m_options.progressTenths || !m_counting || m_maximum == 0 || m_messageLoss.lost) return;
    // Multiplied in 64 bits, as ten times a large position would overflow 32. 37 of 120 packets
    // gives 370 / 120 = 3, told as 30%.
    const uint32_t tenths = static_cast<uint32_t>(uint64_t{m_position} * 10 / m_maximum);
    // Each tenth is told once, and a short transfer skips some: three packets give 30%, 60% and
    // 100%.
    if (tenths <= m_tenthsTold) return;
    m_tenthsTold = tenths;
    char line[96];
    std::snprintf(line, sizeof line, "progress: %3u%% (%u of %u packets)\n", tenths * 10, m_position, m_maximum);
    Put(m_messages, m_messageLoss, m_options.linePrefix + line);
}

void CTerminalOutput::ProgressSetPos(uint32_t position)
{
    // The run's report sets the position once the transfer is over.
    std::lock_guard<std::mutex> hold(m_lock);
    m_position = position;
    // From here the row shows the activity alone, until ProgressRange starts a new count.
    m_counting = false;
    std::lock_guard<std::mutex> streams(StreamLock());
    DrawBar(true);
}

void CTerminalOutput::SetActivity(std::string_view text)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_activity == text) return;
    m_activity = text;
    std::lock_guard<std::mutex> streams(StreamLock());
    DrawBar(true);
}

void CTerminalOutput::EndProgress()
{
    std::lock_guard<std::mutex> hold(m_lock);
    std::lock_guard<std::mutex> streams(StreamLock());
    EraseBar();
    // Nothing sets this back, so a later ProgressRange does not bring the board back.
    m_ended = true;
}

bool CTerminalOutput::Put(std::FILE* stream, SStreamLoss& loss, std::string_view text)
{
    if (loss.lost) return false;
    // Another writer of the same stream may have met the failure first.
    if (std::ferror(stream)) {
        // The reason was met elsewhere, so error stays 0, not known.
        loss.lost = true;
        return false;
    }
    // Cleared so that an old errno is not reported as the reason for this failure.
    errno = 0;
    bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    // Flushing each text brings a full disk or closed pipe to light here, and keeps the two
    // streams in order on a shared terminal.
    if (written) written = std::fflush(stream) == 0 && !std::ferror(stream);
    if (!written) loss = {true, errno};
    return written;
}

void CTerminalOutput::EraseBar()
{
    if (m_board) Put(m_messages, m_messageLoss, m_board->EraseText());
}

void CTerminalOutput::RedrawBoard()
{
    if (!m_board || m_ended || !m_atLineStart || m_messageLoss.lost) return;
    Put(m_messages, m_messageLoss, m_board->DrawText(true));
}

namespace {

// Characters, not bytes: a device name may hold any UTF-8.
size_t TextWidth(std::string_view text)
{
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: the two bytes C3 A9 count
    // as one character.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

}  // namespace

std::string CTerminalOutput::RowText() const
{
    const int columns = cli::TerminalColumns(m_messages);
    // 0 means the width is unknown and nothing is cut. 80 columns less a prefix of 8 leave 72; 15
    // less 8 would leave 7, so the floor of 12 holds.
    const int room = columns > 0 ? std::max(columns - static_cast<int>(TextWidth(m_options.linePrefix)), 12) : 0;
    std::string body;
    if (m_counting && m_activity.empty()) {
        double rate = 0;
        if (m_recent.size() >= 2) {
            // The span runs between the stored steps, not up to now. From position 20 to 70 in 4 s
            // the rate is 50 * 128 / 4 = 1600.
            const double seconds = std::chrono::duration<double>(m_recent.back().first - m_recent.front().first).count();
            if (seconds > 0) rate = (m_recent.back().second - m_recent.front().second) * 128.0 / seconds;
        }
        body = ProgressBarText(m_position, m_maximum, rate, room);
    } else if (m_counting) {
        // A stall shows what is awaited beside the bar, without a rate that no
        // longer holds; where both do not fit, beside the percentage alone.
        body = ProgressBarText(m_position, m_maximum, 0) + "  " + m_activity;
        if (room > 0 && body.size() >= static_cast<size_t>(room)) {
            char percent[16];
            std::snprintf(percent, sizeof percent, "%3u%%  ",
                          m_maximum ? static_cast<unsigned>(uint64_t{m_position} * 100 / m_maximum) : 100u);
            body = percent + m_activity;
        }
    } else {
        body = m_activity;
    }
    // Leaves the last column free, since text that fills it can wrap and upset the redrawing in
    // place.
    if (room > 0 && body.size() >= static_cast<size_t>(room)) body.resize(static_cast<size_t>(room - 1));
    // With several devices (a prefix each) a row keeps its place even with nothing to say.
    return m_options.linePrefix + body;
}

// The board shares the terminal with the log, so it is drawn only between
// whole log lines, and at most ten times a second.
void CTerminalOutput::DrawBar(bool force)
{
    if (!m_board || m_ended || m_messageLoss.lost) return;
    // The row is stored even in the middle of a log line, so the next draw shows its latest text.
    m_board->SetRow(m_options.boardRow, RowText());
    if (!m_atLineStart) return;
    Put(m_messages, m_messageLoss, m_board->DrawText(force));
}

}  // namespace vantix
