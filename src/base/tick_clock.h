#pragma once
// A millisecond tick count that wraps at 32 bits, as the run's time line uses.

#include <cstdint>

namespace vantix {

uint32_t TickCountMs();

}  // namespace vantix
