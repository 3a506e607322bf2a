/*
 * Stretches the tests' upper time limits by a slowness factor and measures the elapsed time to
 * hold against them.
 */
#include "support/time_bounds.h"

#include <cmath>

#include "support/pty_peer.h"

namespace vantix::test {

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Tested in a nested #if because a compiler without __has_feature would reject the call.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

}  // namespace

// The factors multiply: a sanitized build under Wine gets 9.
double SlowRunFactor() { return (kSanitized ? 3.0 : 1.0) * (RunningUnderWine() ? 3.0 : 1.0); }

long long MsSince(std::chrono::steady_clock::time_point start)
{
    // The cast truncates, so 99.9 ms reads as 99.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

long long AtMostMs(long long timeOutsMs, long long slackMs)
{
    // Slack is scaled too: 1000 + 500 gives 4500 at factor 3.
    return std::llround(static_cast<double>(timeOutsMs + slackMs) * SlowRunFactor());
}

}  // namespace vantix::test
