#pragma once
// The main dialog's IOperatorOutput. Callable from the worker and from the
// window thread: everything goes into a record the dialog shares with it,
// under its lock, and the window takes what is new from there. The window
// is told by one posted message at a time, never one per piece: Windows
// keeps at most 10,000 posted messages in a thread's queue and drops the
// rest, and a window thread held up for a while (a slow log box, a modal
// loop) would otherwise lose the end of a run among the progress steps of
// a large image. A post that fails is made good by the dialog's timer,
// which reads the record as well. Message boxes open on the calling
// thread, captioned "VANTIX".

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "protocol/operator_output.h"

namespace vantix {

// The progress display as the run last set it.
struct SProgressState {
    bool busy = false;      // a moving band instead of a position
    uint32_t ranges = 0;    // counts the ranges set: each one ends the band and empties the bar
    uint32_t maximum = 0;
    uint32_t position = 0;  // a step never takes it past the maximum

    bool operator==(const SProgressState&) const = default;
};

// What the output has told the window, and the lock that guards it; the
// dialog owns it and shows what is new when the news arrives.
struct SSharedOutput {
    std::mutex lock;
    std::string log;
    uint64_t logGeneration = 0;  // grows when the log is emptied, so the window rewrites it whole
    std::string status;
    // While the run waits long for an answer, the status line says so in
    // place of the status, which comes back when the wait ends.
    std::string waitNote;
    bool statusChanged = false;
    SProgressState progress;
    // The run's end and the worker's exit until the window has taken them:
    // state, not messages, so that neither can be lost.
    bool runEnded = false;
    bool workerExited = false;
    bool newsPosted = false;  // a kMsgOutputNews is on its way
};

class CDialogOutput : public IOperatorOutput {
public:
    explicit CDialogOutput(SSharedOutput& shared) : m_shared(shared) {}
    // The window the news goes to; none until the dialog exists and once it
    // is gone. Set on the window thread while the worker reads it.
    void SetWindow(HWND hwnd) { m_hwnd.store(hwnd); }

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

    // The run's ends, from its callbacks on the worker.
    void RunEnded();
    void WorkerExited();

private:
    // With the lock held: tells the window unless the news is on its way already.
    void PostNewsLocked();

    SSharedOutput& m_shared;
    std::atomic<HWND> m_hwnd{nullptr};
};

}  // namespace vantix
