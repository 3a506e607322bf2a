#pragma once
// How one board of a station ended, and its line in the log.

#include <chrono>
#include <cstdint>
#include <string>

namespace vantix::station {

struct SBoardResult {
    uint32_t board = 0;  // from 1
    std::string result;  // "Succeed", "Fail", "Stopped", "Refused"
    std::string reason;  // why it did not succeed; "" when it did
    std::chrono::system_clock::time_point started;
    std::chrono::system_clock::time_point ended;
};

// "board 2: Fail (data packet 2: code 04, a wrong value)"
std::string BoardResultText(const SBoardResult& result);
// The same with when it ended, in local time, and how long it took:
// "17:12:14 board 2: Fail in 3.1 s (data packet 2: code 04, a wrong value)".
std::string TimedBoardResultText(const SBoardResult& result);

}  // namespace vantix::station
