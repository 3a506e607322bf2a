#pragma once
// What the tests' upper time bounds are made of: the time-outs and delays a
// wait is bounded by, slack for a loaded machine, and more for a slow build
// (sanitizers, Wine). A lower bound needs neither: a slow machine never
// waits less.

#include <chrono>
#include <cstddef>

#include "support/line_settings.h"

namespace vantix::test {

// How much slower this build runs than a quiet native one: 3 under the
// sanitizers, 3 under Wine, else 1.
double SlowRunFactor();

// The longest a wait made of these time-outs may take here.
long long AtMostMs(long long timeOutsMs, long long slackMs = 500);

// The port as the channel opens it: the read multiplier, a synchronous
// write's time-out, and the pause after a close.
inline constexpr long long kReadMultiplierMs = kOpenTimeouts.readTotalMultiplierMs;
constexpr long long WriteTimeOutMs(size_t bytes)
{
    return kOpenTimeouts.writeTotalMultiplierMs * static_cast<long long>(bytes) + kOpenTimeouts.writeTotalConstantMs;
}
inline constexpr long long kClosePauseMs = 100;

// Milliseconds from `start` until now, on the steady clock.
long long MsSince(std::chrono::steady_clock::time_point start);

}  // namespace vantix::test
