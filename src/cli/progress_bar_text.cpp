#include "cli/progress_bar_text.h"

#include <algorithm>
#include <cstdio>

namespace vantix {

namespace {

constexpr int kBarWidth = 24;

std::string Bytes(uint64_t n)
{
    char text[32];
    if (n < 1024) std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(n));
    else if (n < 1024 * 1024) std::snprintf(text, sizeof text, "%.1f KiB", n / 1024.0);
    else std::snprintf(text, sizeof text, "%.2f MiB", n / (1024.0 * 1024.0));
    return text;
}

}  // namespace

std::string ProgressBarText(uint32_t position, uint32_t maximum, uint64_t elapsedMs)
{
    position = std::min(position, maximum);
    const uint64_t done = uint64_t{position} * 128;
    const uint64_t total = uint64_t{maximum} * 128;
    const int percent = maximum ? static_cast<int>(uint64_t{position} * 100 / maximum) : 100;
    const int filled = maximum ? static_cast<int>(uint64_t{position} * kBarWidth / maximum) : kBarWidth;

    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "literal" + std::string.
    std::string line = "[";
    line.append(filled, '#').append(kBarWidth - filled, '.').append("] ");
    char text[96];
    std::snprintf(text, sizeof text, "%3d%%  ", percent);
    line.append(text).append(Bytes(done)).append(" / ").append(Bytes(total));
    if (elapsedMs > 0 && done > 0) {
        const double rate = done * 1000.0 / static_cast<double>(elapsedMs);
        const uint64_t leftS = static_cast<uint64_t>((total - done) / rate + 0.5);
        std::snprintf(text, sizeof text, "  %s/s  %llu:%02llu left", Bytes(static_cast<uint64_t>(rate)).c_str(),
                      static_cast<unsigned long long>(leftS / 60), static_cast<unsigned long long>(leftS % 60));
        line += text;
    }
    return line;
}

}  // namespace vantix
