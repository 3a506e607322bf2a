#pragma once
// Time bounds of the command tests, from the waits vantix is configured with.
// Sanitizers, Wine and a loaded two-core machine stretch every wait, so a
// bound is a wait times kSlowRunFactor; nothing here is a speed requirement.

#include "protocol/update_run.h"

namespace vantix::test {

inline constexpr int kLinkReadMs = static_cast<int>(SRunTiming{}.linkReadConstantMs);  // 100
inline constexpr int kReadMs = static_cast<int>(SRunTiming{}.readConstantMs);          // 500: erase, data, stop
inline constexpr int kPortClosePauseMs = 100;  // CRsCom's pause when it closes a port

inline constexpr int kSlowRunFactor = 10;

// A stop request during the link ends the run within one link read and the close.
inline constexpr int kStopWithinMs = (kLinkReadMs + kPortClosePauseMs) * kSlowRunFactor;
// A device that is there answers within what the host's read waits.
inline constexpr int kAnswerWithinMs = kReadMs * kSlowRunFactor;
// A program started in the background is serving its line.
inline constexpr int kStartWithinMs = 2 * kAnswerWithinMs;

}  // namespace vantix::test
