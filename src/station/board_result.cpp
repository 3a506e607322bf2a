/*
 * Turns a board's result into one line of text, with or without its end time and duration. Both
 * forms put the reason last in brackets, and leave the brackets out when there is none.
 */
#include "station/board_result.h"

#include <cstdio>
#include <ctime>

#include "base/local_time.h"

namespace vantix::station {

namespace {

std::string ReasonSuffix(const SBoardResult& result)
{
    return result.reason.empty() ? "" : " (" + result.reason + ")";
}

}  // namespace

std::string BoardResultText(const SBoardResult& result)
{
    return "board " + std::to_string(result.board) + ": " + result.result + ReasonSuffix(result);
}

std::string TimedBoardResultText(const SBoardResult& result)
{
    std::tm local{};
    // These dashes stay in the line when the end time cannot be turned into local time.
    char clock[16] = "--:--:--";
    if (LocalTime(std::chrono::system_clock::to_time_t(result.ended), local))
        std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    const double seconds = std::chrono::duration<double>(result.ended - result.started).count();
    char took[32];
    // The system clock may be set back during a run; a negative span is shown as 0.0 s.
    std::snprintf(took, sizeof took, " in %.1f s", seconds > 0 ? seconds : 0.0);
    return std::string(clock) + " board " + std::to_string(result.board) + ": " + result.result + took +
           ReasonSuffix(result);
}

}  // namespace vantix::station
