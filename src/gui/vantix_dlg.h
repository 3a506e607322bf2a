#pragma once
// CVANTIXDlg: the main window and the front end of the one update run it
// owns. The run's worker reaches the window only through the record it
// shares with the dialog's output (dialog_output.h), which the window takes
// when told and on a timer; the window never joins a worker that may still
// be waiting on it, and defers a new start or its own end until the worker
// has said that it left.

#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/dialog_output.h"
#include "gui/window_settings.h"
#include "protocol/update_run.h"
#include "serial/port_enum_os.h"
#include "serial/port_records.h"
#include "win32/controls.h"
#include "win32/dialog.h"

namespace vantix {

// Where the COM list comes from: the system, or a scripted one in tests.
using PortEnumFactory = std::function<std::unique_ptr<IPortEnumOs>()>;

class CVANTIXDlg : public CDialog {
public:
    explicit CVANTIXDlg(SWindowSettings settings = {}, PortEnumFactory enumerate = {});
    ~CVANTIXDlg() override;

    // The text the log box shows at start-up.
    static const char* const kHelpText;
    // Where the dialog's run writes; for tools that feed the log box.
    IOperatorOutput& Output() { return m_output; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& exchange) override;
    bool OnCommand(int id, int code, HWND control) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    bool OnTimer(UINT_PTR id) override;
    void OnOK() override;
    void OnCancel() override;

private:
    // The ports as the dialog's enumeration finds them; throws CPortListError.
    std::vector<SPortRecord> ListedPorts() const;
    // The COM list rebuilt from the records, and the remembered entry selected again.
    void RefreshPortList(const std::vector<SPortRecord>& ports);
    bool OpenSelectedPort();
    void HandleKeywords();

    void OnBnClickedRefresh();
    void OnBnClickedBrowse();
    void OnBnClickedUpdata();
    void OnCbnSelchangeCom();
    void OnCbnSelchangeBaud();
    void OnEnChangeField();
    void OnDropFiles(HDROP drop);
    void OnSysCommand(WPARAM command);
    // "Station...": a station file chosen with the open dialog, run in the station window.
    void OpenStation();
    bool OnPaint();
    void OnOutputNews();
    // Shows what the output has written since the last look, then handles
    // the run's end and the worker's exit if they came.
    void TakeNews();
    void ShowProgress(const SProgressState& progress);
    void OnRunEnded();
    void OnWorkerExited();

    // Opens the port and hands the run to a worker, or leaves the window idle.
    void StartRunNow();
    // Caption and the six inputs as a run under way or an idle window shows them.
    void ShowRunning(bool running);
    // Puts into the log box what it does not show yet: only the new text,
    // or the whole text after the log was emptied.
    void ShowNewLog();
    void ShowMsg(MessageKind kind, const std::string& text);
    void AddLog(const std::string& piece) { m_output.Log(piece); }

    HICON m_hIcon = nullptr;
    CComboBox m_cbCom;
    CComboBox m_cbBaud;
    std::string m_strPort = "A1";
    std::string m_strPath = "C:\\";
    CButton m_btnRefresh;
    CButton m_btnBrowse;
    CButton m_btnUpdate;
    CProgressCtrl m_progress;
    std::string m_strCom;
    std::string m_strBaud;
    bool m_adminMode = false;
    bool m_debugMode = true;
    CEdit m_editLog;
    CEdit m_editPort;
    CEdit m_editPath;
    LONG_PTR m_progressStyle = 0;
    HWND m_hProgress = nullptr;

    // What the output shares with the window, under its lock, and how much of it is shown.
    SSharedOutput m_shared;
    size_t m_shownLogLength = 0;
    uint64_t m_shownLogGeneration = 0;
    SProgressState m_shownProgress;

    SWindowSettings m_settings;
    PortEnumFactory m_enumerate;
    CDialogOutput m_output;
    CUpdateRun m_run;  // the serial channel, the image attributes, the run flag and ticks

    // What the window shows; the run's own flag may already be clear when
    // the worker is still finishing.
    enum class EState { Idle, Running, StartPending } m_state = EState::Idle;
    bool m_closePending = false;
};

}  // namespace vantix
