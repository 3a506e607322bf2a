#pragma once
// The one message the dialog's output posts to the main dialog. Posted,
// never sent: the worker never waits for the window thread.

#include <windows.h>

namespace vantix {

// The record the dialog shares with its output has news (dialog_output.h).
// At most one is on its way at a time.
inline constexpr UINT kMsgOutputNews = WM_APP + 1;

}  // namespace vantix
