/*
 * Cuts the steady clock's milliseconds to 32 bits, so setting the system time cannot move the
 * count.
 */
#include "base/tick_clock.h"

#include <chrono>

namespace vantix {

uint32_t TickCountMs()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace vantix
