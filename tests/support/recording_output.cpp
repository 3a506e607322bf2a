#include "support/recording_output.h"

#include <algorithm>

namespace vantix {

void CRecordingOutput::Record(SEvent event)
{
    std::lock_guard<std::mutex> hold(m_lock);
    switch (event.type) {
    case EventType::Log:
        m_log += event.text;
        m_shownLength = m_log.size();
        break;
    case EventType::Append: m_log += event.text; break;
    case EventType::Status: m_status = event.text; break;
    case EventType::Busy: m_progress.busy = true; break;
    case EventType::Range:
        m_progress = SProgress{false, event.value, 0};
        break;
    case EventType::Step:
        m_progress.position = std::min(m_progress.position + 1, m_progress.maximum);
        break;
    case EventType::SetPos:
        m_progress.position = std::min(event.value, m_progress.maximum);
        break;
    case EventType::Message:
    case EventType::Trace:
    case EventType::LongWait: break;
    }
    m_events.push_back(std::move(event));
}

void CRecordingOutput::Log(std::string_view piece)
{
    Record({EventType::Log, MessageKind::Info, std::string(piece), 0});
    // The piece is already in LogText() when the callback runs. Calling it under m_lock would
    // deadlock a callback that reads the log, as the mutex is not recursive.
    if (onLog) onLog(piece);
}

void CRecordingOutput::AppendLogText(std::string_view text)
{
    Record({EventType::Append, MessageKind::Info, std::string(text), 0});
}

void CRecordingOutput::ShowMessage(MessageKind kind, std::string_view text)
{
    Record({EventType::Message, kind, std::string(text), 0});
    if (onMessage) onMessage(kind, text);
}

void CRecordingOutput::ConsoleTrace(const SConsoleTrace& trace)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        std::string glossed(trace.text);
        if (!trace.gloss.empty()) glossed.append(" (").append(trace.gloss).append(")");
        m_glossedTraces.push_back(std::move(glossed));
    }
    Record({EventType::Trace, MessageKind::Info, std::string(trace.text), 0});
}

void CRecordingOutput::SetStatus(std::string_view text)
{
    Record({EventType::Status, MessageKind::Info, std::string(text), 0});
}

void CRecordingOutput::ProgressBusy() { Record({EventType::Busy, MessageKind::Info, {}, 0}); }
void CRecordingOutput::ProgressRange(uint32_t maximum) { Record({EventType::Range, MessageKind::Info, {}, maximum}); }
void CRecordingOutput::ProgressStep() { Record({EventType::Step, MessageKind::Info, {}, 0}); }
void CRecordingOutput::ProgressSetPos(uint32_t position) { Record({EventType::SetPos, MessageKind::Info, {}, position}); }

void CRecordingOutput::LongWait(const SLongWait& wait)
{
    SEvent event{EventType::LongWait, MessageKind::Info, LongWaitText(wait), 0};
    event.wait = wait;
    Record(std::move(event));
}

std::vector<SLongWait> CRecordingOutput::LongWaits() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<SLongWait> waits;
    for (const SEvent& e : m_events)
        if (e.type == EventType::LongWait) waits.push_back(e.wait);
    return waits;
}

std::vector<CRecordingOutput::SEvent> CRecordingOutput::Events() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_events;
}

std::string CRecordingOutput::LogText() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_log;
}

std::string CRecordingOutput::ShownLogText() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_log.substr(0, m_shownLength);
}

std::vector<std::string> CRecordingOutput::Messages() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<std::string> texts;
    for (const SEvent& e : m_events)
        if (e.type == EventType::Message) texts.push_back(e.text);
    return texts;
}

std::vector<std::string> CRecordingOutput::Traces() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<std::string> texts;
    for (const SEvent& e : m_events)
        if (e.type == EventType::Trace) texts.push_back(e.text);
    return texts;
}

std::vector<std::string> CRecordingOutput::GlossedTraces() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_glossedTraces;
}

std::string CRecordingOutput::Status() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_status;
}

CRecordingOutput::SProgress CRecordingOutput::Progress() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_progress;
}

size_t CRecordingOutput::LogCalls() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Appended text is not counted, though it is part of LogText().
    return static_cast<size_t>(std::count_if(m_events.begin(), m_events.end(),
                                             [](const SEvent& e) { return e.type == EventType::Log; }));
}

void CRecordingOutput::Clear()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_events.clear();
    m_glossedTraces.clear();
    m_log.clear();
    m_shownLength = 0;
    m_status.clear();
    m_progress = {};
}

void CRecordingOutput::BoardResult(const station::SBoardResult& result)
{
    Log(station::BoardResultText(result) + "\r\n");
}

}  // namespace vantix
