#pragma once
// Wrappers for the controls our dialogs use. Indices are the controls' own
// (-1 for none); texts are UTF-8.

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <string>

#include "win32/window.h"

namespace vantix {

class CComboBox : public CWindow {
public:
    int GetCount() const { return static_cast<int>(Send(CB_GETCOUNT)); }
    int GetCurSel() const { return static_cast<int>(Send(CB_GETCURSEL)); }
    int SetCurSel(int index) { return static_cast<int>(Send(CB_SETCURSEL, static_cast<WPARAM>(index))); }
    // The number of entries left, or CB_ERR when there was none to delete.
    int DeleteString(int index) { return static_cast<int>(Send(CB_DELETESTRING, static_cast<WPARAM>(index))); }
    int AddString(const std::string& text);
    // The first entry from `after` + 1 on (wrapping) that begins with `prefix`,
    // case ignored, selected; -1 when none matches.
    int SelectString(int after, const std::string& prefix);
    // The entry's text; throws std::invalid_argument for an index with no entry.
    std::string GetLBText(int index) const;
};

class CEdit : public CWindow {
public:
    void SetSel(int start, int end) { Send(EM_SETSEL, static_cast<WPARAM>(start), end); }
    int GetLineCount() const { return static_cast<int>(Send(EM_GETLINECOUNT)); }
    void LineScroll(int lines) { Send(EM_LINESCROLL, 0, lines); }
    // 0 lifts the limit to the most the control can hold.
    void SetLimitText(UINT limit) { Send(EM_SETLIMITTEXT, limit); }
    int GetTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
    // Puts `text` after the last character without rewriting what is there.
    void AppendText(const std::string& text);
};

class CButton : public CWindow {};

class CProgressCtrl : public CWindow {
public:
    void SetRange32(int lower, int upper) { Send(PBM_SETRANGE32, static_cast<WPARAM>(lower), upper); }
    int GetPos() const { return static_cast<int>(Send(PBM_GETPOS)); }
    int GetUpper() const { return static_cast<int>(Send(PBM_GETRANGE, FALSE)); }
    int GetLower() const { return static_cast<int>(Send(PBM_GETRANGE, TRUE)); }
    void SetPos(int position) { Send(PBM_SETPOS, static_cast<WPARAM>(position)); }
    void SetMarquee(bool on, UINT intervalMs) { Send(PBM_SETMARQUEE, on ? TRUE : FALSE, static_cast<LPARAM>(intervalMs)); }
};

}  // namespace vantix
