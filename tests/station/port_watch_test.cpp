/*
 * Checks two parts that work together: the text form VID:PID, with an optional serial, that
 * selects USB ports, and a watch that tells which ports have appeared since its last listing. The
 * watch tests keep the listing in a local vector that the lister lambda captures by reference, so
 * an edit of the vector is what the next NewPorts call sees. Start comes first and makes the ports
 * present then count as known. The steps build on one another: moving one changes what later ones
 * should report.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "station/port_watch.h"

namespace vantix::station {
namespace {

SPortRecord Row(const char* port, const char* vid = "", const char* pid = "", const char* serial = "")
{
    // The third field is true only when a vendor ID is given, so Row("/dev/ttyS0") stands for a
    // port that is not USB.
    return SPortRecord{port, "", *vid != 0, vid, pid, serial};
}

TEST(PortMatch, ParsesVendorProductAndSerial)
{
    // IDs come back in lower case, so 10C4:EA60 gives 10c4 and ea60, while a serial keeps its
    // case, as A5:0 does.
    const struct {
        const char* text;
        bool valid;
        const char* vid;
        const char* pid;
        const char* serial;
    } cases[] = {
        {"0403:6001", true, "0403", "6001", ""},
        {"10C4:EA60:0001", true, "10c4", "ea60", "0001"},
        {"0403:6001:A5:0", true, "0403", "6001", "A5:0"},  // a serial may hold a colon
        {"0403", false, "", "", ""},
        {"0403:", false, "", "", ""},
        {"403:6001", false, "", "", ""},
        {"0403:6001:", false, "", "", ""},
        {"04g3:6001", false, "", "", ""},
        {"", false, "", "", ""},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto match = ParsePortMatch(c.text, &error);
        EXPECT_EQ(match.has_value(), c.valid) << c.text;
        if (!match) {
            EXPECT_NE(error.find("VID:PID"), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(match->vid, c.vid);
        EXPECT_EQ(match->pid, c.pid);
        EXPECT_EQ(match->serial, c.serial);
    }
}

TEST(PortMatch, TakesOnlyUsbPortsOfThatVendorProductAndSerial)
{
    const SPortMatch any = *ParsePortMatch("0403:6001", nullptr);
    const SPortMatch one = *ParsePortMatch("0403:6001:A50285BI", nullptr);
    EXPECT_TRUE(PortMatches(any, Row("/dev/ttyUSB0", "0403", "6001", "A50285BI")));
    EXPECT_TRUE(PortMatches(any, Row("COM5", "0403", "6001")));
    EXPECT_TRUE(PortMatches(one, Row("/dev/ttyUSB0", "0403", "6001", "A50285BI")));
    EXPECT_FALSE(PortMatches(one, Row("/dev/ttyUSB1", "0403", "6001", "B1")));
    EXPECT_FALSE(PortMatches(one, Row("COM5", "0403", "6001")));  // no serial known
    EXPECT_FALSE(PortMatches(any, Row("/dev/ttyUSB2", "10c4", "ea60")));
    EXPECT_FALSE(PortMatches(any, Row("/dev/ttyS0")));
}

// The ports there at the start are never taken; one that appears is taken
// once, and again only after it went away and came back. A listing that
// fails changes nothing.
TEST(PortWatch, TakesPortsThatAppearOnce)
{
    std::vector<SPortRecord> now = {Row("/dev/ttyS0"), Row("/dev/ttyUSB0", "0403", "6001")};
    bool failing = false;
    CPortWatch watch(
        [&] {
            if (failing) throw std::runtime_error("cannot list serial ports");
            return now;
        },
        std::nullopt);
    watch.Start();
    EXPECT_TRUE(watch.NewPorts().empty());

    now.push_back(Row("/dev/ttyUSB1", "10c4", "ea60"));
    now.push_back(Row("/dev/ttyACM0", "2341", "0043"));
    EXPECT_EQ(watch.NewPorts(), (std::vector<std::string>{"/dev/ttyUSB1", "/dev/ttyACM0"}));
    EXPECT_TRUE(watch.NewPorts().empty());

    // A listing that throws must yield no ports and leave the known ones as they were; had it
    // cleared them, the next call would tell all four ports as new.
    failing = true;
    EXPECT_TRUE(watch.NewPorts().empty());
    failing = false;
    EXPECT_TRUE(watch.NewPorts().empty());  // nothing went away meanwhile

    std::vector<std::string> gone;
    now.erase(now.begin() + 2);  // ttyUSB1 unplugged
    EXPECT_TRUE(watch.NewPorts(&gone).empty());
    EXPECT_EQ(gone, std::vector<std::string>{"/dev/ttyUSB1"});
    now.push_back(Row("/dev/ttyUSB1", "10c4", "ea60"));  // and plugged in again
    EXPECT_EQ(watch.NewPorts(), std::vector<std::string>{"/dev/ttyUSB1"});

    // A port there at the start goes and comes back: now it is new. Never
    // taken, it is not told as gone.
    gone.clear();
    now.erase(now.begin() + 1);
    // This call must come while the port is away: the watch compares listings, so without it
    // ttyUSB0 would seem to have been there all along.
    EXPECT_TRUE(watch.NewPorts(&gone).empty());
    EXPECT_TRUE(gone.empty());
    now.push_back(Row("/dev/ttyUSB0", "0403", "6001"));
    EXPECT_EQ(watch.NewPorts(), std::vector<std::string>{"/dev/ttyUSB0"});
    now.pop_back();
    EXPECT_TRUE(watch.NewPorts(&gone).empty());
    EXPECT_EQ(gone, std::vector<std::string>{"/dev/ttyUSB0"});
}

TEST(PortWatch, WithAMatchTakesOnlyMatchingPorts)
{
    std::vector<SPortRecord> now;
    CPortWatch watch([&] { return now; },
        ParsePortMatch("0403:6001", nullptr));
    watch.Start();
    // The list was empty at Start, so all three ports are new, yet ttyUSB1 has another vendor and
    // ttyS4 is not USB.
    now = {Row("/dev/ttyUSB0", "0403", "6001"), Row("/dev/ttyUSB1", "10c4", "ea60"), Row("/dev/ttyS4")};
    EXPECT_EQ(watch.NewPorts(), std::vector<std::string>{"/dev/ttyUSB0"});
}

}  // namespace
}  // namespace vantix::station
