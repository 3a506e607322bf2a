/*
 * Copies what is said about one board into that board's log file while passing it on to the
 * operator's output. Begin opens the file and clears the failure mark, the output calls then go
 * through Write before they reach the operator, and End closes the file. The lock guards the file
 * and its state, as Begin, End and Write share them.
 */
#include "station/board_log.h"

#include <cstdio>
#include <ctime>

#include "base/local_time.h"
#include "station/file_paths.h"

namespace vantix::station {

namespace {

// Taken names are tried with a number this many times before giving up.
constexpr int kNameTries = 100;

std::string LocalStamp(std::chrono::system_clock::time_point now)
{
    std::tm local{};
    LocalTime(std::chrono::system_clock::to_time_t(now), local);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

const char* KindWord(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Error: return "error: ";
    case MessageKind::Warning: return "warning: ";
    case MessageKind::Info: break;
    }
    return "note: ";
}

}  // namespace

std::optional<std::string> CBoardLogOutput::Begin(const std::string& folder, const std::string& name,
                                                  std::chrono::system_clock::time_point now, std::string* error)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_file.reset();
    m_failed = false;
    const std::string stem = JoinPath(folder, FileNamePart(name) + "_" + LocalStamp(now));
    // The first try has no number, the second ends in "-2.log" and the last in "-100.log".
    for (int n = 1; n <= kNameTries; ++n) {
        std::string path = stem;
        if (n > 1) path.append("-").append(std::to_string(n));
        path.append(".log");
        bool existed = false;
        m_file.emplace();
        if (m_file->Open(path, error, true, &existed)) {
            m_path = path;
            return path;
        }
        m_file.reset();
        // Only a taken name is worth another number; after a different failure the reason Open
        // gave stays in `error`.
        if (!existed) return std::nullopt;
    }
    if (error) *error = "every name for it is taken";
    return std::nullopt;
}

void CBoardLogOutput::End()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_file.reset();
}

void CBoardLogOutput::Write(std::string_view text)
{
    // Filled under the lock but shown after its release, so the operator's output never runs with
    // the file locked.
    std::string failure;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_file || m_failed || text.empty()) return;
        std::string why;
        if (m_file->AppendWhole(text, &why)) return;
        // Stays set until the next Begin, so later pieces skip the file and the operator is warned
        // once.
        m_failed = true;
        failure = "the board's log " + m_path + " cannot be written (" + why + "); the update goes on";
    }
    // Goes straight to the operator: this class's own ShowMessage would try the failed file again.
    m_operator.ShowMessage(MessageKind::Warning, failure);
}

void CBoardLogOutput::Log(std::string_view piece)
{
    Write(piece);
    m_operator.Log(piece);
}

void CBoardLogOutput::AppendLogText(std::string_view text)
{
    Write(text);
    m_operator.AppendLogText(text);
}

void CBoardLogOutput::ShowMessage(MessageKind kind, std::string_view text)
{
    Write(std::string(KindWord(kind)).append(text).append("\r\n"));
    m_operator.ShowMessage(kind, text);
}

void CBoardLogOutput::LongWait(const SLongWait& wait)
{
    // The board's history shows where its time went.
    if (!wait.over) Write(std::string(KindWord(MessageKind::Info)).append(LongWaitText(wait)).append("\r\n"));
    m_operator.LongWait(wait);
}

void CBoardLogOutput::BoardResult(const SBoardResult& result)
{
    Write(TimedBoardResultText(result).append("\r\n"));
    m_operator.BoardResult(result);
}

}  // namespace vantix::station
