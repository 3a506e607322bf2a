#pragma once
// A wait for the boot loader's answer that goes on for a while, and the
// words every front end tells it in: what is to be answered, how long it has
// been awaited and how long it may still be.

#include <cstdint>
#include <string>
#include <string_view>

namespace vantix {

// What an answer is awaited for.
struct SAwaited {
    uint8_t command = 0;   // the frame's command (kCmdLink ...); 0: nothing is awaited
    uint32_t packet = 0;   // a data packet: its number, from 1
    uint32_t packets = 0;  // a data packet: of how many
};

// A wait with no end but the stop request (a link without a time-out).
inline constexpr uint32_t kWaitsUntilStopped = UINT32_MAX;

struct SLongWait {
    SAwaited awaited;
    uint32_t waitedMs = 0;    // since the packet first went out (the link: since it began)
    uint32_t mayStillMs = 0;  // the longest it may still last, or kWaitsUntilStopped
    bool over = false;        // it has ended: the answer came, or the exchange gave up
};

// "the link", "the erase", "data packet 12 of 192", "the stop packet".
std::string AwaitedText(const SAwaited& awaited);
// The same for a progress row: "the erase", "packet 12".
std::string AwaitedBrief(const SAwaited& awaited);
// "5 s", "1 min 5 s", "18 min 41 s", "12 h 48 min"; whole seconds, rounded down.
std::string DurationText(uint32_t ms);
// "still waiting for the boot loader on PORT to answer the erase: 5 s so far,
// at most 18 min 47 s more (until 12:22:51)", the end in local time; "with
// no time limit" for a wait only a stop ends; without " on PORT" when port
// is empty.
std::string LongWaitText(const SLongWait& wait, std::string_view port = {});

}  // namespace vantix
