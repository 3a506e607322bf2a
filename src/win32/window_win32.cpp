#include "win32/window.h"

#include "win32/utf16_win32.h"

namespace vantix {

std::string CWindow::GetText() const
{
    // The length is asked first: a text of any length comes back whole.
    const int length = ::GetWindowTextLengthW(m_hWnd);
    if (length <= 0) return {};
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int copied = ::GetWindowTextW(m_hWnd, text.data(), length + 1);
    text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return WideToUtf8(text);
}

void CWindow::SetText(const std::string& text) { ::SetWindowTextW(m_hWnd, Utf8ToWide(text).c_str()); }

}  // namespace vantix
