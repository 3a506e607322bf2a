#pragma once
// The terminal's progress line: percent, bytes, rate and time left.

#include <cstdint>
#include <string>

namespace vantix {

// position and maximum are progress units of 128 bytes (one data packet);
// rate is the recent rate in bytes per second, 0 when not known (the time
// left is then not shown). With columns > 0 the text fits in columns - 1
// characters (a full last column would wrap on some terminals): the bar
// narrows first, then the rate and time left go, then the bar.
std::string ProgressBarText(uint32_t position, uint32_t maximum, double rate, int columns = 0);

}  // namespace vantix
