#pragma once
// The main dialog's IOperatorOutput. Callable from the worker and from the
// window thread: texts go into the dialog's log and status under its lock,
// and everything the window shows travels by posted message. Message boxes
// open on the calling thread, captioned "VANTIX".

#include <windows.h>

#include <mutex>
#include <string>

#include "protocol/operator_output.h"

namespace vantix {

// The texts the output writes into and the lock that guards them; the
// dialog owns them and shows them when the messages arrive.
struct SSharedTexts {
    std::mutex lock;
    std::string log;
    uint64_t logGeneration = 0;  // grows when the log is emptied, so the window rewrites it whole
    std::string status;
};

class CDialogOutput : public IOperatorOutput {
public:
    explicit CDialogOutput(SSharedTexts& texts) : m_texts(texts) {}
    // The window the messages go to; none until the dialog exists.
    void SetWindow(HWND hwnd) { m_hwnd = hwnd; }

    void Log(std::string_view piece) override;
    void AppendLogText(std::string_view text) override;
    void ShowMessage(MessageKind kind, std::string_view text) override;
    void ConsoleTrace(const SConsoleTrace& trace) override;
    void SetStatus(std::string_view text) override;
    void ProgressBusy() override;
    void ProgressRange(uint32_t maximum) override;
    void ProgressStep() override;
    void ProgressSetPos(uint32_t position) override;

    // Posts to the window; nothing when there is none.
    void Post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

private:

    SSharedTexts& m_texts;
    HWND m_hwnd = nullptr;
};

}  // namespace vantix
