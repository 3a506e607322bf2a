#include <gtest/gtest.h>

#include "cli/progress_bar_text.h"

namespace vantix {
namespace {

TEST(ProgressBarText, ShowsPercentBytesRateAndTimeLeft)
{
    const struct {
        uint32_t position, maximum;
        uint64_t elapsedMs;
        const char* text;
    } cases[] = {
        {0, 8, 0, "[........................]   0%  0 B / 1.0 KiB"},
        {2, 8, 1000, "[######..................]  25%  256 B / 1.0 KiB  256 B/s  0:03 left"},
        {8, 8, 2000, "[########################] 100%  1.0 KiB / 1.0 KiB  512 B/s  0:00 left"},
        // A step beyond the range is held at its end.
        {9, 8, 2000, "[########################] 100%  1.0 KiB / 1.0 KiB  512 B/s  0:00 left"},
        {4096, 65536, 60000, "[#.......................]   6%  512.0 KiB / 8.00 MiB  8.5 KiB/s  15:00 left"},
        // An image under one packet has an empty range.
        {0, 0, 10, "[########################] 100%  0 B / 0 B"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgressBarText(c.position, c.maximum, c.elapsedMs), c.text) << c.position << "/" << c.maximum;
}

}  // namespace
}  // namespace vantix
