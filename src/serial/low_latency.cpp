/*
 * Switches a driver's low-latency bit on and later off by rewriting its whole flags word; the
 * state from RequestLowLatency must be kept for RestoreLowLatency, which reads the flags afresh so
 * that bits changed in between survive.
 */
#include "serial/low_latency.h"

#include <cerrno>

namespace vantix {

namespace {

// What a device without the call answers: nothing to trace.
bool MeansUnsupported(int error) { return error == ENOTTY || error == EINVAL; }

}  // namespace

SLowLatency RequestLowLatency(ISerialFlags& os, int lowLatencyFlag)
{
    SLowLatency state;
    int flags = 0;
    int error = os.Get(flags);
    if (error == 0) {
        if (flags & lowLatencyFlag) return state;
        error = os.Set(flags | lowLatencyFlag);
        if (error == 0) {
            state.changed = true;
            return state;
        }
    }
    // Failures of Get and of Set both end here; either way `changed` stays false, so the restore
    // does nothing.
    if (!MeansUnsupported(error)) state.refusal = error;
    return state;
}

int RestoreLowLatency(ISerialFlags& os, int lowLatencyFlag, const SLowLatency& state)
{
    if (!state.changed) return 0;
    int flags = 0;
    if (const int error = os.Get(flags)) return error;
    if (!(flags & lowLatencyFlag)) return 0;
    return os.Set(flags & ~lowLatencyFlag);
}

}  // namespace vantix
