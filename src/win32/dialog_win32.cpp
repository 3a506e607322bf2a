#include "win32/dialog.h"

#include <exception>

#include "win32/utf16_win32.h"

namespace vantix {

std::wstring CDialog::s_caption;

void CDataExchange::Text(int id, std::string& value)
{
    CWindow item(m_dialog.GetItem(id));
    if (m_save) {
        value = item.GetText();
    } else {
        item.SetText(value);
    }
}

void CDataExchange::Control(int id, CWindow& control)
{
    // Attaches only a control that has no window yet, so repeated exchanges leave the binding
    // alone.
    if (!control) control.Attach(m_dialog.GetItem(id));
}

INT_PTR CDialog::DoModal(HWND parent)
{
    return ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(m_templateId), parent, DialogProc,
                             reinterpret_cast<LPARAM>(this));
}

void CDialog::UpdateData(bool save)
{
    // Put back afterwards, so a nested exchange does not clear the flag while an outer one still
    // fills controls.
    const bool wasInExchange = m_inExchange;
    m_inExchange = !save;
    CDataExchange exchange(*this, save);
    DoDataExchange(exchange);
    m_inExchange = wasInExchange;
}

bool CDialog::OnCommand(int id, int code, HWND)
{
    // BN_CLICKED is 0, which is also the code that comes with IDOK and IDCANCEL when Enter or Esc
    // is pressed.
    if (code != BN_CLICKED) return false;
    if (id == IDOK) {
        OnOK();
        return true;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

bool CDialog::OnMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        ::SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        // Must precede Dispatch: OnInitDialog already reaches the controls through m_hWnd.
        reinterpret_cast<CDialog*>(lParam)->m_hWnd = hwnd;
    }
    auto* dialog = reinterpret_cast<CDialog*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
    // Messages before WM_INITDIALOG (WM_SETFONT) go to the defaults.
    if (!dialog) return FALSE;

    // A C++ exception must not unwind into the system code that called this procedure.
    try {
        return dialog->Dispatch(message, wParam, lParam);
    } catch (const std::exception& error) {
        ::MessageBoxW(hwnd, Utf8ToWide(error.what()).c_str(), s_caption.c_str(), MB_OK | MB_ICONERROR);
    } catch (...) {
        ::MessageBoxW(hwnd, L"Unexpected error.", s_caption.c_str(), MB_OK | MB_ICONERROR);
    }
    // After a failed handler the message counts as handled, so the default processing does not
    // follow.
    return TRUE;
}

INT_PTR CDialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog() ? TRUE : FALSE;
    case WM_COMMAND:
        return OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)) ? TRUE : FALSE;
    case WM_NOTIFY:
        return OnNotify(reinterpret_cast<const NMHDR*>(lParam)) ? TRUE : FALSE;
    case WM_TIMER:
        return OnTimer(static_cast<UINT_PTR>(wParam)) ? TRUE : FALSE;
    default: {
        LRESULT result = 0;
        if (!OnMessage(message, wParam, lParam, result)) return FALSE;
        // These few return their value straight from the dialog procedure.
        if (message == WM_QUERYDRAGICON || (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)) {
            return static_cast<INT_PTR>(result);
        }
        // A dialog procedure returns its result through DWLP_MSGRESULT.
        ::SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, result);
        return TRUE;
    }
    }
}

}  // namespace vantix
