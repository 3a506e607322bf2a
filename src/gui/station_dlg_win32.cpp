#include "gui/station_dlg.h"

#include "gui/dialog_messages.h"
#include "gui/res/resource.h"
#include "win32/utf16_win32.h"

namespace vantix {

namespace {

// The tiles and counters are read this often; nothing posts per packet.
constexpr UINT_PTR kNewsTimerId = 1;
constexpr UINT kNewsPollMs = 100;
constexpr COLORREF kAlarmColour = RGB(210, 0, 0);
constexpr COLORREF kWantedColour = RGB(255, 236, 140);

void ShowBox(HWND owner, const std::string& text, UINT icon = MB_ICONEXCLAMATION)
{
    ::MessageBoxW(owner, Utf8ToWide(text).c_str(), L"VANTIX", MB_OK | icon);
}

// What the image's load said of a refused image: the boxes a run would show.
class CLoadMessages : public CNullOutput {
public:
    void ShowMessage(MessageKind, std::string_view text) override { m_text.append("\r\n").append(text); }
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

HFONT BoldFontOf(HWND dialog)
{
    LOGFONTW font{};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(dialog, WM_GETFONT, 0, 0)), sizeof font, &font);
    font.lfWeight = FW_BOLD;
    font.lfHeight = font.lfHeight * 3 / 2;
    return ::CreateFontIndirectW(&font);
}

}  // namespace

CStationDlg::CStationDlg(station::SStationFile file, const SSettings& settings, bool startAtOnce)
    : CDialog(IDD_STATION_DIALOG),
      m_file(std::move(file)),
      m_setup(WindowLineSetup(m_file, settings)),
      m_startAtOnce(startAtOnce)
{
}

CStationDlg::~CStationDlg()
{
    // The window closes only once the station has ended; this joins no waiting thread.
    m_station.reset();
    m_front.reset();
    if (m_boldFont) ::DeleteObject(m_boldFont);
    if (m_wantedBrush) ::DeleteObject(m_wantedBrush);
}

bool CStationDlg::OnInitDialog()
{
    m_editSerial.Attach(GetItem(IDC_ST_SERIAL));
    m_editNotices.Attach(GetItem(IDC_ST_NOTICES));
    m_boldFont = BoldFontOf(m_hWnd);
    m_wantedBrush = ::CreateSolidBrush(kWantedColour);
    const HFONT font = reinterpret_cast<HFONT>(Send(WM_GETFONT));
    for (int id : {IDC_ST_BOARDS, IDC_ST_PASSED, IDC_ST_FAILED, IDC_ST_YIELD})
        ::SendMessageW(GetItem(id), WM_SETFONT, reinterpret_cast<WPARAM>(m_boldFont), FALSE);
    m_tiles.resize(m_setup.ports.size());
    for (size_t i = 0; i < m_tiles.size(); ++i) {
        m_tiles[i].Create(m_hWnd, i, IDC_TILE_FIRST + static_cast<int>(i) * IDC_TILE_STRIDE, font, m_boldFont);
        STileView idle;
        idle.port = m_setup.ports[i];
        m_tiles[i].Show(idle);
    }
    FitToTiles();
    CWindow(GetItem(IDC_ST_FILE)).SetText(m_file.Path());
    CWindow(GetItem(IDC_ST_IMAGE)).SetText(ImageLine(m_setup, nullptr));
    CWindow(GetItem(IDC_ST_SETUP)).SetText(SetupLine(m_setup));
    ShowState(EState::Idle);
    ::SetTimer(m_hWnd, kNewsTimerId, kNewsPollMs, nullptr);
    if (m_startAtOnce) Post(kMsgStationStart);
    return true;
}

void CStationDlg::FitToTiles()
{
    // The template holds four rows; fewer ports need less of the screen.
    RECT bottom{0, 0, 0, CStationTile::BottomDlu(m_tiles.size())}, client, window;
    ::MapDialogRect(m_hWnd, &bottom);
    ::GetClientRect(m_hWnd, &client);
    ::GetWindowRect(m_hWnd, &window);
    const int height = (window.bottom - window.top) - (client.bottom - bottom.bottom);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, window.right - window.left, height, SWP_NOMOVE | SWP_NOZORDER);
}

bool CStationDlg::OnCommand(int id, int code, HWND control)
{
    if (code != BN_CLICKED) return CDialog::OnCommand(id, code, control);
    switch (id) {
    case IDC_ST_START: Start(); return true;
    case IDC_ST_STOP: Stop(); return true;
    case IDC_ST_NEXT: GiveWord(); return true;
    default: return CDialog::OnCommand(id, code, control);
    }
}

bool CStationDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case kMsgStationNews: TakeNews(); return true;
    case kMsgStationStart: Start(); return true;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
        return ColourControl(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam), result);
    default: return false;
    }
}

bool CStationDlg::OnTimer(UINT_PTR id)
{
    if (id != kNewsTimerId) return false;
    TakeNews();
    return true;
}

void CStationDlg::OnOK()
{
    // Enter: a scanner ends its serial number with it.
    if (::GetFocus() == m_editSerial.GetHandle()) GiveWord();
}

void CStationDlg::OnCancel()
{
    if (m_state == EState::Running &&
        ::MessageBoxW(m_hWnd, L"The station is running. Stop it and close the window once every port has ended?",
                      L"VANTIX", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    // Looked at again: the station may have ended while the question was open.
    if (m_state == EState::Running || m_state == EState::Stopping) {
        // Closed from the timer once every port has ended its board.
        Stop();
        m_closePending = true;
        return;
    }
    EndDialog(IDCANCEL);
}

void CStationDlg::Start()
{
    if (m_state == EState::Running || m_state == EState::Stopping) return;
    m_station.reset();  // an earlier run's, whose ports have all ended
    m_front = std::make_unique<CStationFront>(m_setup.ports.size());
    const HWND hwnd = m_hWnd;
    m_front->SetNewsSink([hwnd] { ::PostMessageW(hwnd, kMsgStationNews, 0, 0); });
    m_station = std::make_unique<station::CLineStation>(m_setup, *m_front);
    CLoadMessages load;
    std::string error;
    if (m_station->Start(load, &error) != station::CLineStation::StartEnd::Started) {
        m_station.reset();
        ShowBox(m_hWnd, "The station does not start: " + error + load.Text());
        return;
    }
    m_shownNotices = 0;
    m_noticeText.clear();
    m_noticeAlarm = false;
    m_editNotices.SetText("");
    CWindow(GetItem(IDC_ST_IMAGE)).SetText(ImageLine(m_setup, m_station->Pinned().get()));
    ShowState(EState::Running);
    TakeNews();
}

void CStationDlg::Stop()
{
    if (m_state != EState::Running) return;
    m_station->RequestStop();
    ShowState(EState::Stopping);
}

void CStationDlg::GiveWord()
{
    if (m_state != EState::Running || !m_wordWanted) return;
    const std::string word = m_editSerial.GetText();
    // To the port the label names: the turn moves only with the words given here.
    if (!m_station->OperatorWord(word)) {
        // Kept in the field: nothing the operator typed is lost.
        AddNotice(MessageKind::Warning, "no port waits for a word now: '" + word + "' was not given");
        return;
    }
    m_editSerial.SetText("");
    TakeNews();
}

void CStationDlg::TakeNews()
{
    if (!m_station) return;
    const SStationNews news = m_front->TakeNews();
    const std::vector<station::SPortStation*> ports = m_station->Ports();
    for (size_t i = 0; i < ports.size() && i < m_tiles.size(); ++i) m_tiles[i].Show(TileViewOf(*ports[i], news.tiles[i]));
    const SStationCounts counts = CountsOf(ports);
    CWindow(GetItem(IDC_ST_BOARDS)).SetText(std::to_string(counts.boards));
    CWindow(GetItem(IDC_ST_PASSED)).SetText(std::to_string(counts.passed));
    CWindow(GetItem(IDC_ST_FAILED)).SetText(std::to_string(counts.failed));
    CWindow(GetItem(IDC_ST_YIELD)).SetText(YieldOf(counts));
    ShowNotices(news.notices);
    if (m_state != EState::Ended && m_station->Ended()) {
        ShowState(EState::Ended);
        if (m_closePending) {
            EndDialog(IDCANCEL);
            return;
        }
    }
    ShowOperatorField();
}

void CStationDlg::ShowOperatorField()
{
    const auto [label, wanted] =
        m_state == EState::Running ? OperatorFieldOf(m_station->WordTurn()) : SOperatorField{};
    CWindow labelControl(GetItem(IDC_ST_SERIAL_LABEL));
    if (labelControl.GetText() != label) labelControl.SetText(label);
    if (wanted == m_wordWanted) return;
    m_wordWanted = wanted;
    m_editSerial.Enable(wanted);
    CWindow(GetItem(IDC_ST_NEXT)).Enable(wanted);
    ::InvalidateRect(m_editSerial.GetHandle(), nullptr, TRUE);
    // A scanner types where the focus is.
    if (wanted) m_editSerial.SetFocus();
}

void CStationDlg::ShowNotices(const std::vector<SStationNotice>& notices)
{
    for (; m_shownNotices < notices.size(); ++m_shownNotices)
        AddNotice(notices[m_shownNotices].kind, NoticeLine(notices[m_shownNotices]));
}

void CStationDlg::AddNotice(MessageKind kind, const std::string& text)
{
    m_noticeText += (m_noticeText.empty() ? "" : "\r\n") + text;
    m_noticeAlarm = kind != MessageKind::Info;
    m_editNotices.SetText(m_noticeText);
    m_editNotices.LineScroll(m_editNotices.GetLineCount());
}

void CStationDlg::ShowState(EState state)
{
    m_state = state;
    static const char* const kTexts[] = {"idle: press START", "running", "stopping: each port ends its board",
                                         "ended"};
    CWindow(GetItem(IDC_ST_STATE)).SetText(kTexts[static_cast<int>(state)]);
    CWindow(GetItem(IDC_ST_START)).Enable(state == EState::Idle || state == EState::Ended);
    CWindow(GetItem(IDC_ST_STOP)).Enable(state == EState::Running);
}

bool CStationDlg::ColourControl(HWND control, HDC dc, LRESULT& result)
{
    std::optional<COLORREF> colour;
    HBRUSH brush = ::GetSysColorBrush(COLOR_BTNFACE);
    COLORREF background = ::GetSysColor(COLOR_BTNFACE);
    if (control == m_editSerial.GetHandle()) {
        if (!m_wordWanted) return false;
        colour = ::GetSysColor(COLOR_WINDOWTEXT);
        brush = m_wantedBrush;
        background = kWantedColour;
    } else if (control == m_editNotices.GetHandle()) {
        if (m_noticeAlarm) colour = kAlarmColour;
    } else {
        for (const CStationTile& tile : m_tiles)
            if ((colour = tile.TextColourOf(control))) break;
    }
    if (!colour) return false;
    ::SetTextColor(dc, *colour);
    ::SetBkColor(dc, background);
    result = reinterpret_cast<LRESULT>(brush);
    return true;
}

bool RunStationFile(HWND owner, const std::string& path, const SSettings& settings, bool startAtOnce)
{
    std::string error;
    const std::optional<station::SStationFile> file = station::ReadStationFile(path, &error);
    if (file) error = WindowRefusal(*file);
    if (!error.empty()) {
        ShowBox(owner, "The station file is refused:\r\n" + error);
        return false;
    }
    CStationDlg dialog(*file, settings, startAtOnce);
    dialog.DoModal(owner);
    return true;
}

}  // namespace vantix
