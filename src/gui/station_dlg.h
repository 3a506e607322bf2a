#pragma once
// CStationDlg: the station window. It runs one station file's line station
// board after board on up to 16 ports, and shows each port on a tile. The
// operator starts and stops, and gives serial numbers or the word that the
// next board is in place; everything else comes from the station file. The
// station's threads reach the window only through its front's record
// (station_front.h), read on a timer and when one posted message says there
// is news; the window never waits for them, and ends (or starts again) only
// once every port's station has ended.

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/station_front.h"
#include "gui/station_tile_win32.h"
#include "protocol/run_settings.h"
#include "station/line_station.h"
#include "station/station_file.h"
#include "win32/controls.h"
#include "win32/dialog.h"

namespace vantix {

class CStationDlg : public CDialog {
public:
    // `file` passed WindowRefusal. startAtOnce: START as soon as the window shows.
    CStationDlg(station::SStationFile file, const SSettings& settings, bool startAtOnce);
    ~CStationDlg() override;

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code, HWND control) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    bool OnTimer(UINT_PTR id) override;
    void OnOK() override;
    void OnCancel() override;

private:
    enum class EState { Idle, Running, Stopping, Ended };

    void FitToTiles();
    void Start();
    void Stop();
    // The field's text to the station: a serial number, or the next board's word.
    void GiveWord();
    void TakeNews();
    // The field names the port whose turn it is: a word typed goes there.
    void ShowOperatorField();
    void ShowNotices(const std::vector<SStationNotice>& notices);
    void AddNotice(MessageKind kind, const std::string& text);
    void ShowState(EState state);
    bool ColourControl(HWND control, HDC dc, LRESULT& result);

    station::SStationFile m_file;
    station::SLineSetup m_setup;
    bool m_startAtOnce;
    // The front outlives the station, whose threads write into it.
    std::unique_ptr<CStationFront> m_front;
    std::unique_ptr<station::CLineStation> m_station;
    std::vector<CStationTile> m_tiles;
    EState m_state = EState::Idle;
    bool m_closePending = false;

    CEdit m_editSerial;
    CEdit m_editNotices;
    size_t m_shownNotices = 0;
    std::string m_noticeText;  // what the notices box shows
    bool m_noticeAlarm = false;  // the last notice is a warning or an error
    bool m_wordWanted = false;   // the field takes a word now
    HFONT m_boldFont = nullptr;
    HBRUSH m_wantedBrush = nullptr;
};

// Reads the station file at `path` and runs its window modally over `owner`;
// a file that is refused is named in a message box, with its line and key,
// and nothing starts. False then.
bool RunStationFile(HWND owner, const std::string& path, const SSettings& settings, bool startAtOnce);

}  // namespace vantix
