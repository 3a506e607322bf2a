/*
 * Wraps localtime_r and gmtime_r, which fill the caller's struct and return null on failure.
 */
#include "base/local_time.h"

namespace vantix {

bool LocalTime(std::time_t seconds, std::tm& local) { return localtime_r(&seconds, &local) != nullptr; }

bool UtcTime(std::time_t seconds, std::tm& utc) { return gmtime_r(&seconds, &utc) != nullptr; }

}  // namespace vantix
