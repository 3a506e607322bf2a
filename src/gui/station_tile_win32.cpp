#include "gui/station_tile_win32.h"

#include <commctrl.h>

#include <algorithm>

#include "win32/window.h"

namespace vantix {

namespace {

// In dialog units: four tiles to a row below the counters and the notices.
constexpr int kTop = 80, kLeft = 6, kWidth = 154, kHeight = 82, kGapX = 4, kGapY = 2;
constexpr size_t kPerRow = 4;
constexpr UINT kMarqueeIntervalMs = 30;
constexpr COLORREF kPassColour = RGB(0, 140, 0);
constexpr COLORREF kFailColour = RGB(210, 0, 0);

struct SPlace {
    int k;
    const wchar_t* cls;
    DWORD style;
    RECT dlu;  // left, top, width, height within the tile
};

const SPlace kPlaces[] = {
    {IDC_TILE_PORT, L"BUTTON", BS_GROUPBOX, {0, 0, kWidth, kHeight}},
    {IDC_TILE_BOARD, L"STATIC", SS_LEFT | SS_NOPREFIX, {6, 11, 60, 8}},
    {IDC_TILE_SERIAL, L"STATIC", SS_LEFT | SS_NOPREFIX, {68, 11, 80, 8}},
    {IDC_TILE_STEP, L"STATIC", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, {6, 21, 142, 8}},
    {IDC_TILE_PROGRESS, PROGRESS_CLASSW, WS_BORDER, {6, 31, 142, 8}},
    {IDC_TILE_RESULT, L"STATIC", SS_LEFT | SS_NOPREFIX, {6, 42, 44, 12}},
    {IDC_TILE_REASON, L"STATIC", SS_LEFT | SS_NOPREFIX, {50, 42, 98, 22}},
    {IDC_TILE_NOTE, L"STATIC", SS_LEFT | SS_NOPREFIX, {6, 64, 142, 16}},
};

void SetTextIfChanged(HWND control, const std::string& text, const std::string* shown)
{
    if (shown && *shown == text) return;
    CWindow(control).SetText(text);
}

}  // namespace

POINT CStationTile::OriginDlu(size_t index)
{
    const int column = static_cast<int>(index % kPerRow), row = static_cast<int>(index / kPerRow);
    return {kLeft + column * (kWidth + kGapX), kTop + row * (kHeight + kGapY)};
}

int CStationTile::BottomDlu(size_t tiles)
{
    const size_t rows = (std::max<size_t>(tiles, 1) + kPerRow - 1) / kPerRow;
    return kTop + static_cast<int>(rows) * (kHeight + kGapY) + kGapY;
}

void CStationTile::Create(HWND dialog, size_t index, int firstId, HFONT font, HFONT resultFont)
{
    const POINT origin = OriginDlu(index);
    for (const SPlace& place : kPlaces) {
        RECT rect{origin.x + place.dlu.left, origin.y + place.dlu.top, origin.x + place.dlu.left + place.dlu.right,
                  origin.y + place.dlu.top + place.dlu.bottom};
        ::MapDialogRect(dialog, &rect);
        HWND control = ::CreateWindowExW(0, place.cls, L"", WS_CHILD | WS_VISIBLE | place.style, rect.left, rect.top,
                                         rect.right - rect.left, rect.bottom - rect.top, dialog,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(firstId + place.k)),
                                         ::GetModuleHandleW(nullptr), nullptr);
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(place.k == IDC_TILE_RESULT ? resultFont : font),
                       FALSE);
        m_controls[static_cast<size_t>(place.k)] = control;
    }
    m_progressStyle = ::GetWindowLongPtrW(m_controls[IDC_TILE_PROGRESS], GWL_STYLE);
}

void CStationTile::Show(const STileView& view)
{
    const STileView* shown = m_shown ? &*m_shown : nullptr;
    SetTextIfChanged(m_controls[IDC_TILE_PORT], view.port, shown ? &shown->port : nullptr);
    SetTextIfChanged(m_controls[IDC_TILE_BOARD], view.board, shown ? &shown->board : nullptr);
    SetTextIfChanged(m_controls[IDC_TILE_SERIAL], view.serial, shown ? &shown->serial : nullptr);
    SetTextIfChanged(m_controls[IDC_TILE_STEP], view.step, shown ? &shown->step : nullptr);
    SetTextIfChanged(m_controls[IDC_TILE_NOTE], view.note, shown ? &shown->note : nullptr);
    const bool toneChanged = !shown || shown->tone != view.tone;
    SetTextIfChanged(m_controls[IDC_TILE_RESULT], view.result, toneChanged ? nullptr : &shown->result);
    SetTextIfChanged(m_controls[IDC_TILE_REASON], view.reason, toneChanged ? nullptr : &shown->reason);
    if (toneChanged) {
        // The colour is asked for as the control paints.
        ::InvalidateRect(m_controls[IDC_TILE_RESULT], nullptr, TRUE);
        ::InvalidateRect(m_controls[IDC_TILE_REASON], nullptr, TRUE);
    }
    ShowProgress(view.progress);
    m_shown = view;
}

void CStationTile::ShowProgress(const STileProgress& progress)
{
    HWND bar = m_controls[IDC_TILE_PROGRESS];
    const STileProgress before = m_shown ? m_shown->progress : STileProgress{};
    if (m_shown && progress == before) return;
    bool banded = before.busy;
    if (!m_shown || progress.ranges != before.ranges) {
        ::SendMessageW(bar, PBM_SETMARQUEE, FALSE, 0);
        ::SetWindowLongPtrW(bar, GWL_STYLE, m_progressStyle);
        ::SendMessageW(bar, PBM_SETRANGE32, 0, static_cast<LPARAM>(progress.maximum));
        ::SendMessageW(bar, PBM_SETPOS, progress.position, 0);
        banded = false;
    } else if (progress.position != before.position) {
        ::SendMessageW(bar, PBM_SETPOS, progress.position, 0);
    }
    if (progress.busy && !banded) {
        ::SetWindowLongPtrW(bar, GWL_STYLE, m_progressStyle | PBS_MARQUEE);
        ::SendMessageW(bar, PBM_SETMARQUEE, TRUE, kMarqueeIntervalMs);
    }
}

std::optional<COLORREF> CStationTile::TextColourOf(HWND control) const
{
    if (!m_shown || (control != m_controls[IDC_TILE_RESULT] && control != m_controls[IDC_TILE_REASON]))
        return std::nullopt;
    switch (m_shown->tone) {
    case TileTone::Pass: return kPassColour;
    case TileTone::Fail: return kFailColour;
    case TileTone::None: break;
    }
    return std::nullopt;
}

}  // namespace vantix
