#pragma once
// The terminal's progress line: percent, bytes, rate and time left.

#include <cstdint>
#include <string>

namespace vantix {

// position and maximum are progress units of 128 bytes (one data packet).
std::string ProgressBarText(uint32_t position, uint32_t maximum, uint64_t elapsedMs);

}  // namespace vantix
