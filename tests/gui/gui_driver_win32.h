#pragma once
// Drives a VANTIX main dialog as an operator would, through window messages,
// from another thread or another process. Actions are posted (a handler may
// open a message box and wait for the operator); reads are sent.

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantix::test {

// Waits at most timeoutMs for `done`, looking every 10 ms.
bool WaitFor(const std::function<bool()>& done, int timeoutMs);

class CGuiDriver {
public:
    // The main dialog of process `pid` (or its window with this caption),
    // waited for at most timeoutMs; throws if it never shows.
    static CGuiDriver Find(DWORD pid, int timeoutMs, const std::wstring& caption = L"VANTIX V1.7");
    CGuiDriver(HWND dialog, DWORD pid) : m_dialog(dialog), m_pid(pid) {}

    HWND Dialog() const { return m_dialog; }
    HWND Item(int id) const;
    std::string Text(int id) const;
    // As if typed: the control's text and its change notification.
    void SetText(int id, const std::string& text) const;
    bool Enabled(int id) const;
    // A press of an enabled button; throws for a disabled one, which an operator could not press.
    // Returns at once: the window handles it in its own time, so a press
    // that opens a message box does not hold the test.
    void Click(int id) const;
    // The same press, returned from once the window has handled it; only for
    // a press that opens no message box.
    void ClickAndWait(int id) const;
    // The COM entries in the list's order, and the selected one ("" for none).
    std::vector<std::string> ComEntries() const;
    std::string ComSelection() const;
    // Chooses the first COM entry that begins with `prefix`; false when none does.
    bool SelectCom(const std::string& prefix) const;
    std::string BaudSelection() const;
    // Enter with the keyboard focus in `focusId`; returns once handled, or
    // once the handler waits in a message box.
    void PressEnter(int focusId) const;
    HWND Focus() const;

    struct SProgress {
        int lower = 0, upper = 0, position = 0;
        bool busy = false;
    };
    SProgress Progress() const;

    // A top-level dialog window of the process with this caption (any
    // caption when empty), other than the main dialog.
    HWND FindWindowOfProcess(const std::wstring& caption) const;
    // The text of the next message box of the process, once it shows.
    std::optional<std::string> WaitForMessageBox(int timeoutMs) const;
    // Presses OK (or `button`) on the open message box; false when none is open.
    bool DismissMessageBox(int button = IDOK) const;

    // The whole log box text and the status line.
    std::string Log() const;
    std::string Status() const;
    // Waits until the log contains `text`.
    bool WaitForLog(const std::string& text, int timeoutMs) const;

private:
    HWND m_dialog;
    DWORD m_pid;
};

// The window's picture on screen, as a PNG file.
bool SaveWindowPng(HWND window, const std::string& path);
// Where the screenshot `name` goes, if the run asked for screenshots
// (VANTIX_TEST_SCREENSHOTS); "" when it did not. The window is repainted
// first, so that what is saved is what it shows now.
std::string ScreenshotPathAfterRepaint(HWND window, const std::string& name);

}  // namespace vantix::test
