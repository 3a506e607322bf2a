/*
 * Wraps localtime_s and gmtime_s, which take the result first and return zero on success.
 */
#include "base/local_time.h"

namespace vantix {

bool LocalTime(std::time_t seconds, std::tm& local) { return localtime_s(&local, &seconds) == 0; }

bool UtcTime(std::time_t seconds, std::tm& utc) { return gmtime_s(&utc, &seconds) == 0; }

}  // namespace vantix
