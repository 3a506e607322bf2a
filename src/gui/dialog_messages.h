#pragma once
// The messages posted to the dialogs. Posted, never sent: a worker never
// waits for the window thread.

#include <windows.h>

namespace vantix {

// The record the dialog shares with its output has news (dialog_output.h).
// At most one is on its way at a time.
inline constexpr UINT kMsgOutputNews = WM_APP + 1;

// The station window: its front's record has news (station_front.h), at most
// one on its way; and START as soon as the window shows (--start).
inline constexpr UINT kMsgStationNews = WM_APP + 2;
inline constexpr UINT kMsgStationStart = WM_APP + 3;

}  // namespace vantix
