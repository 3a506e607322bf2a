#include "gui/vantix_dlg.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/bauds.h"
#include "gui/about_dlg.h"
#include "gui/dialog_messages.h"
#include "gui/keyword_handling.h"
#include "gui/port_list_entries.h"
#include "gui/station_dlg.h"
#include "gui/res/resource.h"
#include "serial/list_serial_ports.h"
#include "serial/port_enum_os_win32.h"
#include "serial/port_records.h"
#include "win32/utf16_win32.h"

namespace vantix {

namespace {

// Worked out at compile time. It also serves as an index into the baud box, which holds as long as
// the box keeps the order in which the rates are added.
constexpr int kDefaultBaudIndex =
    static_cast<int>(std::find(kBaudRates.begin(), kBaudRates.end(), kDefaultBaud) - kBaudRates.begin());

constexpr UINT kMarqueeIntervalMs = 30;

// The timer that reads the shared record in case its news was not posted.
constexpr UINT_PTR kNewsTimerId = 1;
constexpr UINT kNewsPollMs = 100;

// A path of any length: the file dialog's buffer holds the longest a
// Windows path can be.
constexpr DWORD kPathBufferChars = 32768;

void ShowBox(HWND owner, const std::string& text)
{
    ::MessageBoxW(owner, Utf8ToWide(text).c_str(), L"VANTIX", MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

const char* const CVANTIXDlg::kHelpText =
    "VANTIX V1.7  2022-05-11\r\n"
    "Steps :\r\n"
    "  1.Refresh the serial com;\r\n"
    "  2.Select com, baud, port;\r\n"
    "  3.Select firmware or drag to this software;\r\n"
    "  4.Upgrade;\r\n"
    "\r\n"
    "Note :\r\n"
    "  1.You need to disconnect from other devices before upgrading;\r\n"
    "  2.Do not interrupt the upgrade when upgrading, otherwise the device may be damaged;\r\n";

CVANTIXDlg::CVANTIXDlg(SWindowSettings settings, PortEnumFactory enumerate)
    : CDialog(IDD_VANTIX_DIALOG),
      m_settings(std::move(settings)),
      m_enumerate(enumerate ? std::move(enumerate) : PortEnumFactory(MakeWin32PortEnumOs)),
      m_output(m_shared),
      m_run(m_output, m_settings.run)
{
    m_shared.log = kHelpText;
    m_run.OnRunEnd([this] { m_output.RunEnded(); });
    m_run.OnWorkerExit([this] { m_output.WorkerExited(); });
    m_hIcon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME));
}

CVANTIXDlg::~CVANTIXDlg()
{
    // The window is gone; a worker still under way only writes into the record.
    m_output.SetWindow(nullptr);
    m_run.RequestStop();
    // The callbacks capture this dialog and the run writes through m_output, so neither may go
    // before the worker has left.
    m_run.WaitForRun();
}

bool CVANTIXDlg::OnInitDialog()
{
    m_output.SetWindow(m_hWnd);
    CDialog::OnInitDialog();  // the first exchange: PORT, PATH, the help text, an empty status line
    m_editLog.SetLimitText(0);

    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    wchar_t about[256] = {}, station[256] = {};
    if (::LoadStringW(instance, IDS_ABOUTBOX, about, 256) > 0) {
        HMENU menu = ::GetSystemMenu(m_hWnd, FALSE);
        ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, about);
        if (::LoadStringW(instance, IDS_STATION, station, 256) > 0) ::AppendMenuW(menu, MF_STRING, IDM_STATION, station);
    }
    Send(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    Send(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    ::ShowWindow(m_hWnd, SW_SHOW);

    m_hProgress = m_progress.GetHandle();
    m_progressStyle = m_progress.GetStyle();
    ::SetTimer(m_hWnd, kNewsTimerId, kNewsPollMs, nullptr);

    try {
        RefreshPortList(ListedPorts());
    } catch (const CPortListError& error) {
        RefreshPortList({});  // the list stays empty
        ShowBox(m_hWnd, error.what());
    }

    for (int32_t rate : kBaudRates) m_cbBaud.AddString(std::to_string(rate));
    m_cbBaud.SetCurSel(kDefaultBaudIndex);
    m_strBaud = m_cbBaud.GetLBText(kDefaultBaudIndex);

    m_adminMode = false;
    m_debugMode = true;
    return true;
}

void CVANTIXDlg::DoDataExchange(CDataExchange& exchange)
{
    exchange.Control(IDC_CB_COM, m_cbCom);
    exchange.Control(IDC_CB_BAUD, m_cbBaud);
    exchange.Text(IDC_EDIT_PORT, m_strPort);
    exchange.Text(IDC_EDIT_PATH, m_strPath);
    exchange.Control(IDC_BTN_REFRESH, m_btnRefresh);
    exchange.Control(IDC_BTN_BROWSE, m_btnBrowse);
    exchange.Control(IDC_BTN_UPDATA, m_btnUpdate);
    exchange.Control(IDC_PROGRESS, m_progress);
    exchange.Control(IDC_EDIT_LOG, m_editLog);
    exchange.Control(IDC_EDIT_PORT, m_editPort);
    exchange.Control(IDC_EDIT_PATH, m_editPath);
    // The log box and the status line are read-only: only their way into the
    // controls counts. Reading them back would drop what the worker wrote
    // since they were last shown.
    if (!exchange.Saving()) {
        ShowNewLog();
        std::string status;
        {
            std::lock_guard<std::mutex> hold(m_shared.lock);
            status = m_shared.waitNote.empty() ? m_shared.status : m_shared.waitNote;
        }
        CWindow(GetItem(IDC_STATIC_STATUS)).SetText(status);
    }
}

bool CVANTIXDlg::OnCommand(int id, int code, HWND control)
{
    switch (id) {
    case IDC_BTN_REFRESH:
        if (code == BN_CLICKED) OnBnClickedRefresh();
        return true;
    case IDC_BTN_BROWSE:
        if (code == BN_CLICKED) OnBnClickedBrowse();
        return true;
    case IDC_BTN_UPDATA:
        if (code == BN_CLICKED) OnBnClickedUpdata();
        return true;
    case IDC_CB_COM:
        if (code == CBN_SELCHANGE) OnCbnSelchangeCom();
        return true;
    case IDC_CB_BAUD:
        if (code == CBN_SELCHANGE) OnCbnSelchangeBaud();
        return true;
    case IDC_EDIT_PORT:
    case IDC_EDIT_PATH:
        // An exchange that fills these boxes raises EN_CHANGE itself. Without the InExchange()
        // test, writing PORT would start a saving exchange that reads the old PATH over a newly
        // dropped or browsed one before it reached its box.
        if (code == EN_CHANGE && !InExchange()) OnEnChangeField();
        return true;
    default:
        return CDialog::OnCommand(id, code, control);
    }
}

bool CVANTIXDlg::OnMessage(UINT message, WPARAM wParam, LPARAM, LRESULT& result)
{
    result = 0;
    switch (message) {
    case kMsgOutputNews:
        OnOutputNews();
        return true;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) != IDM_ABOUTBOX && (wParam & 0xFFF0) != IDM_STATION) return false;
        OnSysCommand(wParam);
        return true;
    case WM_PAINT:
        return OnPaint();
    case WM_QUERYDRAGICON:
        result = reinterpret_cast<LRESULT>(m_hIcon);
        return true;
    case WM_DROPFILES:
        OnDropFiles(reinterpret_cast<HDROP>(wParam));
        return true;
    default:
        return false;
    }
}

bool CVANTIXDlg::OnTimer(UINT_PTR id)
{
    if (id != kNewsTimerId) return false;
    TakeNews();
    return true;
}

std::vector<SPortRecord> CVANTIXDlg::ListedPorts() const
{
    std::vector<SSerInfo> ports;
    ListSerialPorts(ports, *m_enumerate());
    return PortRecordsOf(ports);
}

void CVANTIXDlg::RefreshPortList(const std::vector<SPortRecord>& ports)
{
    while (m_cbCom.DeleteString(0) > 0) {
    }

    // In the order found: the combo box sorts them itself (CBS_SORT).
    for (const SPortRecord& port : ports) m_cbCom.AddString(PortEntryFor(port.description));

    if (m_strCom.empty()) {
        m_cbCom.SetCurSel(0);
    } else {
        m_cbCom.SelectString(0, m_strCom);
    }
}

bool CVANTIXDlg::OpenSelectedPort()
{
    // Windows opens a COM port exclusively, so a handle kept from an earlier run would block
    // opening the same port again.
    if (m_run.Port().IsOpen()) m_run.Port().ClosePort();
    m_strCom = m_cbCom.GetLBText(m_cbCom.GetCurSel());
    m_strBaud = m_cbBaud.GetLBText(m_cbBaud.GetCurSel());
    const std::optional<std::string> name = PortNameOfEntry(m_strCom);
    if (!name) throw std::invalid_argument("Invalid argument.");

    const int32_t baud = std::atoi(m_strBaud.c_str());
    if (m_run.Port().OpenPort(*name, BootLoaderLine(baud)) == 1) {
        if (!m_run.Port().LatencyAdvice().empty()) AddLog("Warning: " + m_run.Port().LatencyAdvice() + "\r\n");
        // A return of 1 is not enough: the port must also report itself open, otherwise the
        // operator is told that it is in use. Each false return has already shown its box, so the
        // caller adds none.
        if (m_run.Port().IsOpen()) return true;
        ShowBox(m_hWnd, m_strCom + " is used !");
        return false;
    }
    ShowBox(m_hWnd, "Open " + m_strCom + " err !\r\n\r\n" + m_run.Port().OpenFailureText());
    return false;
}

void CVANTIXDlg::ShowRunning(bool running)
{
    m_btnUpdate.SetText(running ? "STOP" : "UPDATA");
    // The update button is not in this list, because it is the STOP button while the others are
    // locked.
    for (CWindow* input : {static_cast<CWindow*>(&m_btnBrowse), static_cast<CWindow*>(&m_btnRefresh),
                           static_cast<CWindow*>(&m_cbCom), static_cast<CWindow*>(&m_cbBaud),
                           static_cast<CWindow*>(&m_editPort), static_cast<CWindow*>(&m_editPath)}) {
        input->Enable(!running);
    }
}

void CVANTIXDlg::StartRunNow()
{
    if (!OpenSelectedPort()) {
        m_state = EState::Idle;
        ShowRunning(false);
        return;
    }
    // The run takes its own copy of what the operator chose: an edit or a
    // drop during the run changes the window, not the run.
    SRunChoices choices;
    choices.portText = m_strPort;
    choices.path = m_strPath;
    choices.adminMode = m_adminMode;
    choices.debugMode = m_debugMode;
    {
        // The last run's end, if not taken yet, is over: it must not end this one.
        std::lock_guard<std::mutex> hold(m_shared.lock);
        m_shared.runEnded = m_shared.workerExited = false;
    }
    m_run.StartRun(choices);
    m_state = EState::Running;
    ShowRunning(true);
}

void CVANTIXDlg::OnBnClickedUpdata()
{
    switch (m_state) {
    case EState::Running:
        // The stop request; the worker notices it and ends the run itself.
        m_run.RequestStop();
        m_state = EState::Idle;
        ShowRunning(false);
        return;
    case EState::StartPending:
        // No new run exists yet, so resetting the state cancels the start: OnWorkerExited then
        // finds Idle and starts nothing.
        m_state = EState::Idle;
        ShowRunning(false);
        return;
    case EState::Idle:
        if (m_run.IsRunActive()) {
            // The last run's worker is still ending: it may hold the port.
            m_state = EState::StartPending;
            ShowRunning(true);
            return;
        }
        StartRunNow();
        return;
    }
}

void CVANTIXDlg::OnRunEnded()
{
    // After STOP the window is already idle, or a restart is pending; the old run's end message
    // must not change either.
    if (m_state != EState::Running) return;
    m_state = EState::Idle;
    ShowRunning(false);
}

void CVANTIXDlg::OnWorkerExited()
{
    // Only a worker that has left counts: when a later run is already under
    // way, this message was its predecessor's, and joining would wait on a
    // worker that may wait on this window.
    if (m_run.IsRunActive()) return;
    m_run.WaitForRun();
    // A pending close wins over a pending start: with both set, the dialog ends and no new run
    // begins.
    if (m_closePending) {
        EndDialog(IDCANCEL);
        return;
    }
    if (m_state == EState::StartPending) StartRunNow();
}

void CVANTIXDlg::OnCancel()
{
    if (m_run.IsRunActive()) {
        // The dialog and its run must outlive the worker: stop it and close
        // once it has left.
        m_run.RequestStop();
        // Returning keeps the message loop going, which the worker may need, for example for a
        // message box owned by this window. OnWorkerExited then ends the dialog.
        m_closePending = true;
        return;
    }
    EndDialog(IDCANCEL);
}

void CVANTIXDlg::OnOK()
{
    // Enter counts only in the PORT box, where it submits a keyword. Elsewhere it is swallowed, so
    // it does not close the dialog.
    if (::GetFocus() != m_editPort.GetHandle()) return;
    HandleKeywords();
    m_editPort.SetFocus();
}

void CVANTIXDlg::OnBnClickedRefresh()
{
    try {
        RefreshPortList(ListedPorts());
    } catch (const CPortListError& error) {
        RefreshPortList({});
        ShowBox(m_hWnd, error.what());
    }
    {
        std::lock_guard<std::mutex> hold(m_shared.lock);
        m_shared.log.clear();
        ++m_shared.logGeneration;
    }
    HandleKeywords();
    UpdateData(false);
}

void CVANTIXDlg::HandleKeywords()
{
    {
        std::lock_guard<std::mutex> hold(m_shared.lock);
        m_shared.status.clear();
    }
    switch (KeywordFor(m_settings.keywords, m_strPort)) {
    case KeywordAction::List:
        for (const std::string& line : KeywordListing(m_settings.keywords, m_adminMode, m_debugMode)) AddLog(line);
        break;
    case KeywordAction::SwitchAdmin:
        ShowMsg(MessageKind::Info, AdminSwitchText(m_adminMode));
        m_adminMode = !m_adminMode;
        break;
    case KeywordAction::SwitchDebug:
        ShowMsg(MessageKind::Info, DebugSwitchText(m_debugMode));
        m_debugMode = !m_debugMode;
        break;
    case KeywordAction::None:
        break;
    }
    if (m_adminMode) {
        std::lock_guard<std::mutex> hold(m_shared.lock);
        m_shared.status += AdminStatusLine(m_settings.keywords);
    }
    UpdateData(false);
}

void CVANTIXDlg::ShowMsg(MessageKind kind, const std::string& text)
{
    m_output.ShowMessage(kind, text);
    // The range message also stops a marquee and sets the bar back to its start.
    m_output.ProgressRange(ProgressUnits(m_run.Outcome().image.size));
}

void CVANTIXDlg::OnBnClickedBrowse()
{
    std::vector<wchar_t> file(kPathBufferChars, L'\0');
    const std::wstring initial = Utf8ToWide(m_strPath);
    // The strict comparison keeps room for the terminating zero: at most 32767 characters go into
    // the 32768. A longer path leaves the buffer empty.
    if (initial.size() < file.size()) std::copy(initial.begin(), initial.end(), file.begin());

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = m_hWnd;
    // Pairs of label and pattern, each closed by a zero; the literal's own terminator adds the
    // second zero that ends the list.
    ofn.lpstrFilter = L"All(*.*)\0*.*\0MCU(*.bin)\0*.bin\0"
                      L"Intel HEX(*.hex;*.ihx;*.ihex)\0*.hex;*.ihx;*.ihex\0"
                      L"S-record(*.s19;*.s28;*.s37;*.srec;*.mot;*.s)\0*.s19;*.s28;*.s37;*.srec;*.mot;*.s\0"
                      L"FPGA(*.jed)\0*.jed\0HTML(*.html)\0*.html\0";
    // Filters count from 1, so this is the "All" entry.
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = kPathBufferChars;
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_EXPLORER;
    // Cancelling and failing both end here, and the current path stays.
    if (!::GetOpenFileNameW(&ofn)) return;
    m_strPath = WideToUtf8(file.data());
    UpdateData(false);
}

void CVANTIXDlg::OnCbnSelchangeCom() { m_strCom = m_cbCom.GetLBText(m_cbCom.GetCurSel()); }

void CVANTIXDlg::OnCbnSelchangeBaud() { m_strBaud = m_cbBaud.GetLBText(m_cbBaud.GetCurSel()); }

// Keeps m_strPort and m_strPath in step with each edit, so StartRunNow and HandleKeywords can use
// them without an exchange of their own.
void CVANTIXDlg::OnEnChangeField() { UpdateData(true); }

void CVANTIXDlg::OnDropFiles(HDROP drop)
{
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    // Each dropped file replaces the path of the one before, so the last one stays.
    for (UINT i = 0; i < count; ++i) {
        // Asked for its length first, so a path of any length comes whole.
        const UINT length = ::DragQueryFileW(drop, i, nullptr, 0);
        std::wstring path(length + 1, L'\0');
        // The call returns the length without the terminator, so a path of 10 characters is read
        // into 11 and cut back to 10.
        path.resize(::DragQueryFileW(drop, i, path.data(), length + 1));
        m_strPath = WideToUtf8(path);
        UpdateData(false);
        const int end = m_editPath.GetTextLength();
        // The caret goes to the end so that the file name of a long path is in view.
        m_editPath.SetSel(end, end);
        m_editPath.SetFocus();
    }
    ::DragFinish(drop);
}

void CVANTIXDlg::OnSysCommand(WPARAM command)
{
    if ((command & 0xFFF0) == IDM_STATION) {
        OpenStation();
        return;
    }
    CAboutDlg about;
    about.DoModal(m_hWnd);
}

void CVANTIXDlg::OpenStation()
{
    // The station opens its own ports: this window's run must not hold one.
    if (m_state != EState::Idle || m_run.IsRunActive()) {
        ShowBox(m_hWnd, "An update is under way: stop it before opening a station.");
        return;
    }
    std::vector<wchar_t> file(kPathBufferChars, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = m_hWnd;
    ofn.lpstrFilter = L"Station(*.ini)\0*.ini\0All(*.*)\0*.*\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = kPathBufferChars;
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_EXPLORER;
    if (!::GetOpenFileNameW(&ofn)) return;
    if (m_run.Port().IsOpen()) m_run.Port().ClosePort();
    RunStationFile(m_hWnd, WideToUtf8(file.data()), m_settings.run, false);
}

bool CVANTIXDlg::OnPaint()
{
    // Only a minimized window is drawn here, as its icon; otherwise false leaves the painting to
    // the default handling.
    if (!::IsIconic(m_hWnd)) return false;
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    Send(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc));
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    // Centres the icon: a client area 36 wide and an icon 32 wide give (36 - 32 + 1) / 2 = 2.
    const int x = (client.right - client.left - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
    ::DrawIcon(dc, x, y, m_hIcon);
    ::EndPaint(m_hWnd, &paint);
    return true;
}

void CVANTIXDlg::ShowNewLog()
{
    std::string text;
    bool whole = false;
    {
        std::lock_guard<std::mutex> hold(m_shared.lock);
        whole = m_shared.logGeneration != m_shownLogGeneration || m_shared.log.size() < m_shownLogLength;
        text = whole ? m_shared.log : m_shared.log.substr(m_shownLogLength);
        m_shownLogLength = m_shared.log.size();
        m_shownLogGeneration = m_shared.logGeneration;
    }
    if (whole) {
        m_editLog.SetText(text);
    } else if (!text.empty()) {
        m_editLog.AppendText(text);
    } else {
        return;
    }
    m_editLog.LineScroll(m_editLog.GetLineCount());
}

void CVANTIXDlg::OnOutputNews()
{
    {
        // From here on a change posts anew.
        std::lock_guard<std::mutex> hold(m_shared.lock);
        m_shared.newsPosted = false;
    }
    TakeNews();
}

void CVANTIXDlg::TakeNews()
{
    SProgressState progress;
    bool statusChanged = false, runEnded = false, workerExited = false;
    {
        std::lock_guard<std::mutex> hold(m_shared.lock);
        progress = m_shared.progress;
        statusChanged = std::exchange(m_shared.statusChanged, false);
        runEnded = std::exchange(m_shared.runEnded, false);
        workerExited = std::exchange(m_shared.workerExited, false);
    }
    // The log is read after the ends were taken: it holds every line the
    // worker wrote before them.
    if (statusChanged) {
        UpdateData(false);
    } else {
        ShowNewLog();
    }
    ShowProgress(progress);
    if (runEnded) OnRunEnded();
    if (workerExited) OnWorkerExited();
}

void CVANTIXDlg::ShowProgress(const SProgressState& progress)
{
    if (progress == m_shownProgress) return;
    bool banded = m_shownProgress.busy;
    if (progress.ranges != m_shownProgress.ranges) {
        // A new range ends the band and starts the bar again.
        m_progress.SetMarquee(false, 0);
        m_progress.SetStyle(m_progressStyle);
        m_progress.SetRange32(1, static_cast<int>(progress.maximum));
        m_progress.SetPos(static_cast<int>(progress.position));
        banded = false;
    } else if (progress.position != m_shownProgress.position) {
        m_progress.SetPos(static_cast<int>(progress.position));
    }
    if (progress.busy && !banded) {
        m_progress.SetStyle(m_progressStyle | PBS_MARQUEE);
        m_progress.SetMarquee(true, kMarqueeIntervalMs);
    }
    m_shownProgress = progress;
}

}  // namespace vantix
