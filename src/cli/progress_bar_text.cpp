/*
 * Composes the progress line from a bar, the percentage with byte counts, and a speed part, then
 * tries shorter layouts until one fits. The counts and speed are made once; the tries differ only
 * in bar width and in whether the speed is kept.
 */
#include "cli/progress_bar_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace vantix {

namespace {

constexpr int kBarWidth = 24;
constexpr int kMinBarWidth = 10;

std::string Bytes(uint64_t n)
{
    char text[32];
    if (n < 1024) std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(n));
    else if (n < 1024 * 1024) std::snprintf(text, sizeof text, "%.1f KiB", n / 1024.0);
    else std::snprintf(text, sizeof text, "%.2f MiB", n / (1024.0 * 1024.0));
    return text;
}

}  // namespace

std::string ProgressBarText(uint32_t position, uint32_t maximum, double rate, int columns)
{
    // Keeps total - done from wrapping below zero and the bar from overfilling.
    position = std::min(position, maximum);
    const uint64_t done = uint64_t{position} * 128;
    const uint64_t total = uint64_t{maximum} * 128;
    // Rounds down, so 100 appears only at the end; a maximum of 0 counts as finished and avoids
    // dividing by zero.
    const int percent = maximum ? static_cast<int>(uint64_t{position} * 100 / maximum) : 100;

    char text[96];
    std::snprintf(text, sizeof text, "%3d%%  ", percent);
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "literal" + std::string.
    std::string counts = text;
    counts.append(Bytes(done)).append(" / ").append(Bytes(total));
    std::string speed;
    if (rate > 0 && done > 0) {
        // Adding 0.5 rounds to the nearest second: 96000 bytes left at 1000 per second give 96,
        // shown as 1:36.
        const uint64_t leftS = static_cast<uint64_t>(static_cast<double>(total - done) / rate + 0.5);
        std::snprintf(text, sizeof text, "  %s/s  %llu:%02llu left", Bytes(static_cast<uint64_t>(rate)).c_str(),
                      static_cast<unsigned long long>(leftS / 60), static_cast<unsigned long long>(leftS % 60));
        speed = text;
    }
    auto withBar = [&](int width) {
        // Position 3 of 8 at width 24 fills 9 cells.
        const int filled = maximum ? static_cast<int>(uint64_t{position} * static_cast<uint64_t>(width) / maximum) : width;
        std::string line = "[";
        line.append(static_cast<size_t>(filled), '#').append(static_cast<size_t>(width - filled), '.').append("] ");
        return line;
    };

    // The line is plain ASCII, so its size in bytes equals its columns.
    const size_t room = columns > 0 ? static_cast<size_t>(columns - 1) : SIZE_MAX;
    for (const bool withSpeed : {true, false}) {
        const std::string tail = counts + (withSpeed ? speed : "");
        for (int width = kBarWidth; width >= kMinBarWidth; --width) {
            std::string line = withBar(width) + tail;
            if (line.size() <= room) return line;
        }
    }
    return counts.substr(0, room);
}

}  // namespace vantix
