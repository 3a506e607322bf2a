#pragma once
// CWindow: a window handle with the few calls our dialogs make, texts in
// UTF-8. Owns nothing: the window's life is the system's.

#include <windows.h>

#include <string>

namespace vantix {

class CWindow {
public:
    CWindow() = default;
    explicit CWindow(HWND hwnd) : m_hWnd(hwnd) {}

    HWND GetHandle() const { return m_hWnd; }
    void Attach(HWND hwnd) { m_hWnd = hwnd; }
    explicit operator bool() const { return m_hWnd != nullptr; }

    std::string GetText() const;
    void SetText(const std::string& text);
    void Enable(bool enable) { ::EnableWindow(m_hWnd, enable ? TRUE : FALSE); }
    bool IsEnabled() const { return ::IsWindowEnabled(m_hWnd) != FALSE; }
    void SetFocus() { ::SetFocus(m_hWnd); }
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::SendMessageW(m_hWnd, message, wParam, lParam);
    }
    bool Post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::PostMessageW(m_hWnd, message, wParam, lParam) != FALSE;
    }
    LONG_PTR GetStyle() const { return ::GetWindowLongPtrW(m_hWnd, GWL_STYLE); }
    void SetStyle(LONG_PTR style) { ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, style); }

protected:
    HWND m_hWnd = nullptr;
};

}  // namespace vantix
