#pragma once
// CDialog: a modal dialog from a template in the program's resources, with
// `this` kept in the window and virtual handlers. Exceptions stop at the
// dialog procedure: a handler that throws gets its what() in a message box.

#include <windows.h>

#include <string>

#include "win32/window.h"

namespace vantix {

class CDialog;

// One data exchange between the controls and the members that hold their
// texts; `save` is the direction from the controls.
class CDataExchange {
public:
    CDataExchange(CDialog& dialog, bool save) : m_dialog(dialog), m_save(save) {}
    bool Saving() const { return m_save; }
    void Text(int id, std::string& value);
    void Control(int id, CWindow& control);

private:
    CDialog& m_dialog;
    bool m_save;
};

class CDialog : public CWindow {
public:
    explicit CDialog(int templateId) : m_templateId(templateId) {}
    virtual ~CDialog() = default;
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // Runs the dialog's own message loop until EndDialog; returns its result.
    INT_PTR DoModal(HWND parent = nullptr);
    void EndDialog(INT_PTR result) { ::EndDialog(m_hWnd, result); }

    HWND GetItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
    // Runs DoDataExchange in one direction: true, from the controls.
    void UpdateData(bool save);
    // True while an exchange into the controls runs: the controls' change
    // notifications come from the exchange, not from the operator.
    bool InExchange() const { return m_inExchange; }

    // The caption of the message boxes the layer shows for failed handlers.
    static void SetMessageCaption(std::wstring caption) { s_caption = std::move(caption); }
    static const std::wstring& MessageCaption() { return s_caption; }

protected:
    virtual bool OnInitDialog() { UpdateData(false); return true; }
    // WM_COMMAND; true when handled.
    virtual bool OnCommand(int id, int code, HWND control);
    virtual bool OnNotify(const NMHDR*) { return false; }
    // WM_TIMER of a timer set on the dialog; true when handled.
    virtual bool OnTimer(UINT_PTR) { return false; }
    // Any other message, before the defaults; true when handled, with `result`
    // the value the message returns.
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    virtual void DoDataExchange(CDataExchange&) {}

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

    int m_templateId;
    bool m_inExchange = false;
    static std::wstring s_caption;
};

}  // namespace vantix
