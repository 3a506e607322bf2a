// Feeds the simulated boot loader's frame parser arbitrary bytes in arbitrary
// pieces and at arbitrary times, under arbitrary faults. It must never store
// more than was erased nor more than its data packets carried, nor anything
// beyond the MCU's flash window.
//
// Input: a fault list up to the first newline, then pieces of (length, gap
// in ms, bytes); a length of 0 lets time pass without bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "image/image_checks.h"
#include "sim/sim_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t newline = text.find('\n');
    vantix::SSimOptions options;
    options.keepTranscript = (size & 1) != 0;
    if (newline != std::string_view::npos) {
        const auto faults = vantix::ParseSimFaultList(text.substr(0, newline), nullptr);
        if (faults) options.faults = *faults;
    }
    vantix::CSimEngine engine(options);
    uint64_t nowUs = 1000000;
    for (size_t at = newline == std::string_view::npos ? 0 : newline + 1; at + 2 <= size;) {
        const size_t length = std::min<size_t>(data[at], size - at - 2);
        nowUs += uint64_t(data[at + 1]) * 997;
        const uint8_t* bytes = data + at + 2;
        at += 2 + length;
        if (length == 0) {
            engine.Tick(nowUs);
            continue;
        }
        for (const vantix::SSimAction& action : engine.Feed(bytes, length, nowUs))
            if (action.kind == vantix::SSimAction::Kind::Delay && action.delayUs > 3600ull * 1000000) __builtin_trap();
        const vantix::SSimSession& s = engine.Report().session;
        if (s.image.size() > s.eraseSize && !s.image.empty()) __builtin_trap();
        if (s.image.size() > uint64_t(s.dataPackets) * vantix::kMaxDataPayload) __builtin_trap();
        if (engine.Report().stopsReceived > engine.Report().framesReceived) __builtin_trap();
        if (engine.Report().flash.bytes.size() > vantix::kFlashWindowSize) __builtin_trap();
    }
    return 0;
}
