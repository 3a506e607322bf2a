#pragma once
// Calendar time, thread-safe, alike on every platform.

#include <ctime>

namespace vantix {

// False when the system cannot convert `seconds`.
bool LocalTime(std::time_t seconds, std::tm& local);
bool UtcTime(std::time_t seconds, std::tm& utc);

}  // namespace vantix
