// The tick count of a fuzz build: the in-memory line's clock.

#include "protocol/clock.h"
#include "serial/memory_line.h"

namespace vantix {

uint32_t TickCountMs() { return memory_line::NowMs(); }

}  // namespace vantix
