#pragma once
// An IOperatorOutput that remembers everything, for tests: the log box text,
// the message boxes, the traces, the status line and a model of the progress bar.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "station/station_output.h"

namespace vantix {

class CRecordingOutput : public station::IStationOutput {
public:
    enum class EventType { Log, Append, Message, Trace, Status, Busy, Range, Step, SetPos, LongWait };
    struct SEvent {
        EventType type;
        MessageKind kind = MessageKind::Info;  // message boxes only
        std::string text;                      // log, append, message, trace, status
        uint32_t value = 0;                    // range maximum, position
        SLongWait wait{};                      // long waits only
    };
    struct SProgress {
        bool busy = false;
        uint32_t maximum = 0;
        uint32_t position = 0;
    };

    void Log(std::string_view piece) override;
    void AppendLogText(std::string_view text) override;
    void ShowMessage(MessageKind kind, std::string_view text) override;
    void ConsoleTrace(const SConsoleTrace& trace) override;
    void SetStatus(std::string_view text) override;
    void ProgressBusy() override;
    void ProgressRange(uint32_t maximum) override;
    void ProgressStep() override;
    void ProgressSetPos(uint32_t position) override;
    void LongWait(const SLongWait& wait) override;
    // A station's line per board: a log piece of its own, with its line end.
    void BoardResult(const station::SBoardResult& result) override;
    void Flush() override {}

    // A trace sink that records into ConsoleTrace, for a channel of its own.
    std::function<void(const SConsoleTrace&)> Tracer()
    {
        return [this](const SConsoleTrace& trace) { ConsoleTrace(trace); };
    }

    std::vector<SEvent> Events() const;
    // The text the log box would hold: every log piece and appended text in order.
    std::string LogText() const;
    // The log text as it was last shown: appended text counts only once a piece follows.
    std::string ShownLogText() const;
    std::vector<std::string> Messages() const;
    // Every long wait told, in order, the ends (`over`) among them.
    std::vector<SLongWait> LongWaits() const;
    std::vector<std::string> Traces() const;
    // Each trace as "TEXT (GLOSS)", or "TEXT" where it carries none.
    std::vector<std::string> GlossedTraces() const;
    std::string Status() const;
    SProgress Progress() const;
    size_t LogCalls() const;
    void Clear();

    // Called (outside the recorder's lock) while a message box is "open",
    // so that a test can act as the operator at that moment.
    std::function<void(MessageKind, std::string_view)> onMessage;
    // Called after every log piece, for tests that act when a line appears.
    std::function<void(std::string_view)> onLog;

private:
    void Record(SEvent event);

    mutable std::mutex m_lock;
    std::vector<SEvent> m_events;
    std::string m_log;
    size_t m_shownLength = 0;
    std::string m_status;
    SProgress m_progress;
    std::vector<std::string> m_glossedTraces;
};

}  // namespace vantix
