#pragma once
// A fuzz build's clock (tick_clock_memory.cpp): it moves only when the
// in-memory line says, so that a time-out costs no time.

#include <cstdint>

namespace vantix::memory_clock {

void Reset();
void AdvanceMs(uint32_t ms);

}  // namespace vantix::memory_clock
