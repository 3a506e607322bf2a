// The tick count of a fuzz build: a clock that the in-memory line moves.

#include "base/memory_clock.h"
#include "base/tick_clock.h"

namespace vantix {

namespace {
uint32_t g_nowMs = 0;
}  // namespace

uint32_t TickCountMs() { return g_nowMs; }

namespace memory_clock {

void Reset() { g_nowMs = 0; }

void AdvanceMs(uint32_t ms) { g_nowMs += ms; }

}  // namespace memory_clock

}  // namespace vantix
