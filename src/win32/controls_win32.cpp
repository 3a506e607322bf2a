/*
 * Carries UTF-8 text to and from combo boxes and edit controls, whose wide-character messages take
 * UTF-16.
 */
#include "win32/controls.h"

#include <commctrl.h>

#include <stdexcept>

#include "win32/utf16_win32.h"

namespace vantix {

int CComboBox::AddString(const std::string& text)
{
    const std::wstring wide = Utf8ToWide(text);
    return static_cast<int>(Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str())));
}

int CComboBox::SelectString(int after, const std::string& prefix)
{
    const std::wstring wide = Utf8ToWide(prefix);
    return static_cast<int>(Send(CB_SELECTSTRING, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(wide.c_str())));
}

std::string CComboBox::GetLBText(int index) const
{
    const LRESULT length = Send(CB_GETLBTEXTLEN, static_cast<WPARAM>(index));
    if (index < 0 || length == CB_ERR) throw std::invalid_argument("Invalid argument.");
    // CB_GETLBTEXTLEN does not count the terminating null that CB_GETLBTEXT writes, so a
    // 3-character entry needs 4 elements.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT copied = Send(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    if (copied == CB_ERR) throw std::invalid_argument("Invalid argument.");
    // Drops the null, and any surplus when the reported length was more than the text needed.
    text.resize(static_cast<size_t>(copied));
    return WideToUtf8(text);
}

void CEdit::AppendText(const std::string& text)
{
    const int end = GetTextLength();
    // An empty selection at the end makes EM_REPLACESEL insert there; its FALSE means the
    // insertion cannot be undone.
    SetSel(end, end);
    const std::wstring wide = Utf8ToWide(text);
    Send(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(wide.c_str()));
}

}  // namespace vantix
