#pragma once
// An in-memory serial line with a clock of its own, for fuzzing the exchange.
// A fuzz build opens every port on it (port_handle_memory.cpp) and reads the
// run's tick count from its clock (base/tick_clock_memory.cpp): a device that answers
// anything, at any time, without a real wait.

#include <cstdint>
#include <vector>

namespace vantix::memory_line {

struct SIncoming {
    uint32_t atMs;  // when the byte arrives, on the line's clock
    uint8_t byte;
};

// A fresh line at time 0: these bytes will arrive (in this order, at
// non-decreasing times). Once they have all been read or purged, the next
// read finds the line gone, as after an unplugged adapter.
void Reset(std::vector<SIncoming> incoming);
uint32_t NowMs();
// Every byte the host wrote, in order.
const std::vector<uint8_t>& Written();

}  // namespace vantix::memory_line
