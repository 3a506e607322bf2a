/*
 * Drives a dialog of a running process from outside, through window messages, and reads back what
 * its controls show. Find polls the top-level windows until the dialog is there and returns a
 * driver holding its handle and the process id; controls are then reached by their ids from that
 * handle. Message boxes are top-level windows of their own, so they are found by the same search
 * with the driver's dialog left out. The last two functions serve screenshots: the first repaints
 * the window and gives the path, the second copies the window's part of the screen to a PNG.
 */
#include "gui_driver_win32.h"

#include <commctrl.h>

#include <cstdlib>
#include <stdexcept>

#include "gui/res/resource.h"
#include "png_writer.h"
#include "win32/utf16_win32.h"

namespace vantix::test {

namespace {

constexpr int kMessageBoxTextId = 0xFFFF;  // the static that holds a message box's text
constexpr UINT kBoxWaitMs = 300;           // how long a sent action waits before it counts as held by a box

// Asks the window itself by message, since GetWindowTextW does not fetch the text of a control in
// another process.
std::wstring WindowText(HWND hwnd)
{
    const LRESULT length = ::SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
    // One more for the terminating null, which WM_GETTEXT counts in the size it is given but not
    // in what it returns: for five characters the buffer is 6 and the text is cut back to 5.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT copied = ::SendMessageW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(copied));
    return text;
}

std::wstring ClassName(HWND hwnd)
{
    wchar_t name[64] = {};
    ::GetClassNameW(hwnd, name, 64);
    return name;
}

// Carries the criteria into MatchWindow and the result out. An empty caption matches any, and a
// null `except` leaves no window out.
struct SSearch {
    DWORD pid;
    std::wstring caption;
    HWND except;
    HWND found = nullptr;
};

// TRUE goes on to the next window, FALSE ends the enumeration at the first match. Process and
// class are checked before the caption, so that only dialogs of the wanted process are sent a
// message.
BOOL CALLBACK MatchWindow(HWND hwnd, LPARAM lParam)
{
    auto* search = reinterpret_cast<SSearch*>(lParam);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    if (pid != search->pid || hwnd == search->except || !::IsWindowVisible(hwnd)) return TRUE;
    // The system's class for dialogs. Message boxes have it too, so only the caption or `except`
    // tells them apart.
    if (ClassName(hwnd) != L"#32770") return TRUE;
    if (!search->caption.empty() && WindowText(hwnd) != search->caption) return TRUE;
    search->found = hwnd;
    return FALSE;
}

}  // namespace

// The condition is tested before the clock, so it is tested at least once even with a time-out of
// 0.
bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    for (;;) {
        if (done()) return true;
        if (::GetTickCount64() >= end) return false;
        ::Sleep(10);
    }
}

CGuiDriver CGuiDriver::Find(DWORD pid, int timeoutMs, const std::wstring& caption)
{
    SSearch search{pid, caption, nullptr};
    WaitFor([&] {
        ::EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
    }, timeoutMs);
    // The wait's own result is not needed: `found` stays null unless some round matched.
    if (!search.found) throw std::runtime_error("the window " + WideToUtf8(caption) + " did not show");
    return CGuiDriver(search.found, pid);
}

HWND CGuiDriver::Item(int id) const { return ::GetDlgItem(m_dialog, id); }

std::string CGuiDriver::Text(int id) const { return WideToUtf8(WindowText(Item(id))); }

void CGuiDriver::SetText(int id, const std::string& text) const
{
    const std::wstring wide = Utf8ToWide(text);
    // An edit control sends EN_CHANGE for WM_SETTEXT, as for typing.
    ::SendMessageW(Item(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

bool CGuiDriver::Enabled(int id) const { return ::IsWindowEnabled(Item(id)) != FALSE; }

// Posted, so this returns before the handler has run, and a message box the handler opens does not
// hold up the caller. The command goes to the dialog and not through the button, so a disabled
// button would not stop it; hence the check.
void CGuiDriver::Click(int id) const
{
    if (!Enabled(id)) throw std::logic_error("button " + std::to_string(id) + " is disabled");
    ::PostMessageW(m_dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(id)));
}

// Sent, so the handler has finished on return. If it opens a message box, this call blocks until
// the box is closed; Click does not.
void CGuiDriver::ClickAndWait(int id) const
{
    if (!Enabled(id)) throw std::logic_error("button " + std::to_string(id) + " is disabled");
    ::SendMessageW(m_dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(id)));
}

std::vector<std::string> CGuiDriver::ComEntries() const
{
    HWND combo = Item(IDC_CB_COM);
    std::vector<std::string> entries;
    const int count = static_cast<int>(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        const LRESULT length = ::SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
        std::wstring text(static_cast<size_t>(length) + 1, L'\0');
        const LRESULT copied = ::SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        // A failed read returns a negative CB_ERR and becomes an empty entry, which keeps
        // positions here equal to the combo box's indexes, as ComSelection needs.
        text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
        entries.push_back(WideToUtf8(text));
    }
    return entries;
}

std::string CGuiDriver::ComSelection() const
{
    const int index = static_cast<int>(::SendMessageW(Item(IDC_CB_COM), CB_GETCURSEL, 0, 0));
    if (index < 0) return "";
    // Index and entries are read by separate messages; should the list have shrunk in between,
    // at() throws.
    return ComEntries().at(static_cast<size_t>(index));
}

// Takes the first entry that begins with `prefix`: "COM1" also fits "COM10" if that is listed
// earlier. The dialog is told by a posted message, so its handler may still be pending on return.
bool CGuiDriver::SelectCom(const std::string& prefix) const
{
    const std::vector<std::string> entries = ComEntries();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].rfind(prefix, 0) != 0) continue;
        HWND combo = Item(IDC_CB_COM);
        ::SendMessageW(combo, CB_SETCURSEL, i, 0);
        // A choice made with the mouse tells the dialog; CB_SETCURSEL does not.
        ::PostMessageW(m_dialog, WM_COMMAND, MAKEWPARAM(IDC_CB_COM, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
        return true;
    }
    return false;
}

std::string CGuiDriver::BaudSelection() const
{
    HWND combo = Item(IDC_CB_BAUD);
    const LRESULT index = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (index < 0) return "";
    wchar_t text[32] = {};
    ::SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return WideToUtf8(text);
}

void CGuiDriver::PressEnter(int focusId) const
{
    // WM_NEXTDLGCTL moves the focus inside the dialog as Tab does.
    ::SendMessageW(m_dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(focusId)), TRUE);
    // Sent, so that what the handler did is there when this returns; a
    // handler that opens a message box is left waiting for the operator.
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(m_dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0, SMTO_NORMAL, kBoxWaitMs, &result);
}

// Asks the dialog's thread, as GetFocus sees only the calling thread's focus.
HWND CGuiDriver::Focus() const
{
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    ::GetGUIThreadInfo(::GetWindowThreadProcessId(m_dialog, nullptr), &info);
    return info.hwndFocus;
}

CGuiDriver::SProgress CGuiDriver::Progress() const
{
    HWND bar = Item(IDC_PROGRESS);
    SProgress progress;
    // TRUE asks for the lower limit, FALSE for the upper.
    progress.lower = static_cast<int>(::SendMessageW(bar, PBM_GETRANGE, TRUE, 0));
    progress.upper = static_cast<int>(::SendMessageW(bar, PBM_GETRANGE, FALSE, 0));
    progress.position = static_cast<int>(::SendMessageW(bar, PBM_GETPOS, 0, 0));
    progress.busy = (::GetWindowLongPtrW(bar, GWL_STYLE) & PBS_MARQUEE) != 0;
    return progress;
}

HWND CGuiDriver::FindWindowOfProcess(const std::wstring& caption) const
{
    SSearch search{m_pid, caption, m_dialog};
    ::EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::optional<std::string> CGuiDriver::WaitForMessageBox(int timeoutMs) const
{
    HWND box = nullptr;
    // The lambda keeps the handle it found, so the text is read from that same box.
    if (!WaitFor([&] { return (box = FindWindowOfProcess(L"VANTIX")) != nullptr; }, timeoutMs)) return std::nullopt;
    return WideToUtf8(WindowText(::GetDlgItem(box, kMessageBoxTextId)));
}

// True only once the box is gone; false if there was none or it is still there after 5 seconds.
bool CGuiDriver::DismissMessageBox(int button) const
{
    HWND box = FindWindowOfProcess(L"VANTIX");
    if (!box) return false;
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    return WaitFor([&] { return !::IsWindow(box); }, 5000);
}

std::string CGuiDriver::Log() const { return Text(IDC_EDIT_LOG); }

std::string CGuiDriver::Status() const { return Text(IDC_STATIC_STATUS); }

// Searches the whole log each time, so text from before the call counts as well.
bool CGuiDriver::WaitForLog(const std::string& text, int timeoutMs) const
{
    return WaitFor([&] { return Log().find(text) != std::string::npos; }, timeoutMs);
}

// Without the environment variable the path is empty, and neither the repaint nor the pause takes
// place.
std::string ScreenshotPathAfterRepaint(HWND window, const std::string& name)
{
    const char* dir = std::getenv("VANTIX_TEST_SCREENSHOTS");
    if (!dir || !*dir) return "";
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ::Sleep(300);  // the window thread paints on its own time
    return std::string(dir) + "\\" + name + ".png";
}

// Copies from the screen and not from the window, so whatever covers the window is in the picture
// too.
bool SaveWindowPng(HWND window, const std::string& path)
{
    RECT rect;
    if (!::GetWindowRect(window, &rect)) return false;
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return false;

    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // Kept to be selected back at the end: a bitmap cannot be deleted while a device context holds
    // it.
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    const bool copied = ::BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY) != FALSE;
    ::GdiFlush();

    // GDI may batch its drawing, so the flush has to come before `bits` is read. At 32 bits a
    // pixel the rows have no padding, and width * height * 4 covers the image.
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    const auto* bgra = static_cast<const uint8_t*>(bits);
    // Blue comes first in the bitmap, red in the PNG: 10 20 30 becomes 30 20 10. The fourth byte
    // is set to 255, opaque, whatever the copy left there.
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = bgra[i + 2];
        rgba[i + 1] = bgra[i + 1];
        rgba[i + 2] = bgra[i];
        rgba[i + 3] = 255;
    }
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return copied && WritePng(path, static_cast<uint32_t>(width), static_cast<uint32_t>(height), rgba);
}

}  // namespace vantix::test
