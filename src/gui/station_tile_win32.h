#pragma once
// One port's tile in the station window: a group box captioned with the
// port, the board and its serial number, the step, a progress bar, the
// result in colour with its reason, and the port's last message. Made at run
// time (a station has from 1 to 16 ports); Show changes only what changed.

#include <windows.h>

#include <array>
#include <optional>

#include "gui/res/resource.h"
#include "gui/station_view.h"

namespace vantix {

class CStationTile {
public:
    // The tile's top left corner in dialog units, by its place in the grid.
    static POINT OriginDlu(size_t index);
    // Below the last row of `tiles` tiles, in dialog units, with a margin.
    static int BottomDlu(size_t tiles);

    // Makes the controls in `dialog`, with ids from `firstId` on.
    void Create(HWND dialog, size_t index, int firstId, HFONT font, HFONT resultFont);
    void Show(const STileView& view);
    // The colour of a control of this tile that shows the result; none for any other control.
    std::optional<COLORREF> TextColourOf(HWND control) const;

private:
    void ShowProgress(const STileProgress& progress);

    std::array<HWND, IDC_TILE_CONTROLS> m_controls{};
    LONG_PTR m_progressStyle = 0;
    std::optional<STileView> m_shown;
};

}  // namespace vantix
