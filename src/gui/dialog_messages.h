#pragma once
// The messages the run's worker posts to the main dialog. Posted, never
// sent: the worker never waits for the window thread, and messages posted
// by one thread arrive in the order they were posted.

#include <windows.h>

namespace vantix {

inline constexpr UINT kMsgLogUpdate = WM_USER + 100;     // the log text has grown
inline constexpr UINT kMsgStatusUpdate = WM_USER + 101;  // the status text has changed
inline constexpr UINT kMsgProgress = WM_APP + 1;         // wParam: EProgressOp, lParam: its value
inline constexpr UINT kMsgRunEnded = WM_APP + 2;         // the run is over: the window goes idle
inline constexpr UINT kMsgWorkerExited = WM_APP + 3;     // the worker has left the run object

enum EProgressOp : WPARAM { kProgressBusy, kProgressRange, kProgressStep, kProgressSetPos };

}  // namespace vantix
