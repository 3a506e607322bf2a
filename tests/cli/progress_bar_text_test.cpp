#include <gtest/gtest.h>

#include "cli/progress_bar_text.h"

namespace vantix {
namespace {

TEST(ProgressBarText, ShowsPercentBytesRateAndTimeLeft)
{
    const struct {
        uint32_t position, maximum;
        double rate;
        const char* text;
    } cases[] = {
        {0, 8, 0, "[........................]   0%  0 B / 1.0 KiB"},
        {2, 8, 256, "[######..................]  25%  256 B / 1.0 KiB  256 B/s  0:03 left"},
        {8, 8, 512, "[########################] 100%  1.0 KiB / 1.0 KiB  512 B/s  0:00 left"},
        // A step beyond the range is held at its end.
        {9, 8, 512, "[########################] 100%  1.0 KiB / 1.0 KiB  512 B/s  0:00 left"},
        {4096, 65536, 8738, "[#.......................]   6%  512.0 KiB / 8.00 MiB  8.5 KiB/s  15:00 left"},
        // No recent rate (a stall, or the first step): no time left either.
        {4, 8, 0, "[############............]  50%  512 B / 1.0 KiB"},
        // An image under one packet has an empty range.
        {0, 0, 0, "[########################] 100%  0 B / 0 B"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgressBarText(c.position, c.maximum, c.rate), c.text) << c.position << "/" << c.maximum;
}

// The line fits the terminal, one column spare: the bar narrows first, then
// the rate and time left go, then the bar.
TEST(ProgressBarText, FitsTheTerminalsWidth)
{
    const uint32_t position = 4096, maximum = 65536;
    const double rate = 8738;
    const struct {
        int columns;
        const char* text;
    } cases[] = {
        {0, "[#.......................]   6%  512.0 KiB / 8.00 MiB  8.5 KiB/s  15:00 left"},
        {80, "[#.......................]   6%  512.0 KiB / 8.00 MiB  8.5 KiB/s  15:00 left"},
        {70, "[#................]   6%  512.0 KiB / 8.00 MiB  8.5 KiB/s  15:00 left"},
        {60, "[#.......................]   6%  512.0 KiB / 8.00 MiB"},
        {50, "[#...................]   6%  512.0 KiB / 8.00 MiB"},
        {40, "[..........]   6%  512.0 KiB / 8.00 MiB"},
        {30, "  6%  512.0 KiB / 8.00 MiB"},
        {12, "  6%  512.0"},
    };
    for (const auto& c : cases) {
        const std::string text = ProgressBarText(position, maximum, rate, c.columns);
        EXPECT_EQ(text, c.text) << c.columns;
        if (c.columns > 0) {
            EXPECT_LT(text.size(), static_cast<size_t>(c.columns)) << c.columns;
        }
    }
}

}  // namespace
}  // namespace vantix
