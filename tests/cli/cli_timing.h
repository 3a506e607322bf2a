#pragma once
// Time bounds of the command tests, from the waits vantix is configured with;
// support/time_bounds.h adds the slack (here more: a process starts and ends)
// and the slow-build factor. Nothing here is a speed requirement.

#include "protocol/update_run.h"
#include "support/time_bounds.h"

namespace vantix::test {

inline constexpr int kLinkReadMs = static_cast<int>(SRunTiming{}.linkReadConstantMs);  // 100
inline constexpr int kReadMs = static_cast<int>(SRunTiming{}.readConstantMs);          // 500: erase, data, stop
inline constexpr long long kProcessSlackMs = 1000;

// A stop request during the link ends the run within one link read and the close.
inline int StopWithinMs() { return static_cast<int>(AtMostMs(kLinkReadMs + kReadMultiplierMs + kClosePauseMs, kProcessSlackMs)); }
// A device that is there answers within what the host's read waits.
inline int AnswerWithinMs() { return static_cast<int>(AtMostMs(kReadMs + kReadMultiplierMs, kProcessSlackMs)); }
// A program started in the background is serving its line.
inline int StartWithinMs() { return 2 * AnswerWithinMs(); }

}  // namespace vantix::test
