#include "protocol/long_wait.h"

#include <chrono>
#include <ctime>

#include "base/format_text.h"
#include "base/local_time.h"
#include "protocol/frame.h"

namespace vantix {

std::string AwaitedText(const SAwaited& awaited)
{
    switch (awaited.command) {
    case kCmdLink: return "the link";
    case kCmdErase: return "the erase";
    case kCmdData: return FormatText("data packet %u of %u", awaited.packet, awaited.packets);
    case kCmdStop: return "the stop packet";
    default: return "a packet";
    }
}

std::string AwaitedBrief(const SAwaited& awaited)
{
    switch (awaited.command) {
    case kCmdData: return FormatText("packet %u", awaited.packet);
    case kCmdStop: return "the stop";
    default: return AwaitedText(awaited);
    }
}

std::string DurationText(uint32_t ms)
{
    const uint32_t seconds = ms / 1000;
    if (seconds < 60) return FormatText("%u s", seconds);
    if (seconds < 3600) {
        return seconds % 60 ? FormatText("%u min %u s", seconds / 60, seconds % 60) : FormatText("%u min", seconds / 60);
    }
    const uint32_t minutes = seconds / 60 % 60;
    return minutes ? FormatText("%u h %u min", seconds / 3600, minutes) : FormatText("%u h", seconds / 3600);
}

std::string LongWaitText(const SLongWait& wait, std::string_view port)
{
    std::string text = "still waiting for the boot loader";
    if (!port.empty()) text.append(" on ").append(port);
    text.append(" to answer ").append(AwaitedText(wait.awaited)).append(": ");
    text.append(DurationText(wait.waitedMs)).append(" so far, ");
    if (wait.mayStillMs == kWaitsUntilStopped) return text.append("with no time limit");
    // "At most": rounded up, so that the wait never outlasts what was said.
    const uint32_t leftMs = wait.mayStillMs > UINT32_MAX - 999 ? wait.mayStillMs : wait.mayStillMs + 999;
    text.append("at most ").append(DurationText(leftMs)).append(" more");
    const auto end = std::chrono::system_clock::now() + std::chrono::milliseconds(leftMs);
    std::tm local{};
    if (LocalTime(std::chrono::system_clock::to_time_t(end), local))
        text.append(FormatText(" (until %02d:%02d:%02d)", local.tm_hour, local.tm_min, local.tm_sec));
    return text;
}

}  // namespace vantix
