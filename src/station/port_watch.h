#pragma once
// vantix update --watch: which serial ports have appeared since the command
// started, from the same listing as `vantix ports`.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "serial/port_records.h"
#include "station/port_station.h"

namespace vantix::station {

// --match VID:PID[:SERIAL]: a USB port of this vendor and product (and serial
// number). The identifiers are compared as `vantix ports` shows them: four
// hexadecimal digits, in any case; the serial exactly.
struct SPortMatch {
    std::string vid, pid;  // lower case
    std::string serial;    // "" for any

    bool operator==(const SPortMatch&) const = default;
};
// nullopt, with what is wrong in `error` ("takes VID:PID ..."), for a text
// that is no match.
std::optional<SPortMatch> ParsePortMatch(std::string_view text, std::string* error);
// "0403:6001", "0403:6001:A50285BI": as ParsePortMatch takes it.
std::string PortMatchText(const SPortMatch& match);
bool PortMatches(const SPortMatch& match, const SPortRecord& port);

// The plan of a watched port. A port found in the listing is updated as the
// plan says each time it appears; one named with --com is a board each time
// it appears, the board bringing the port and taking it away. A port that
// has just appeared may not open at once (its node is still being set up).
SStationPlan WatchedPortPlan(SStationPlan plan, bool named);

class CPortWatch {
public:
    using Lister = std::function<std::vector<SPortRecord>()>;
    // Without a match every port that appears is taken.
    CPortWatch(Lister lister, std::optional<SPortMatch> match);

    // The ports listed now count as seen: they are never taken, until they
    // have gone away and come back.
    void Start();
    // Ports that appeared since the last look and match, in the listing's
    // order. A port that went away may be taken again when it comes back.
    // A listing that fails is as if nothing changed. `gone`, if given,
    // receives the ports once taken that are no longer listed.
    std::vector<std::string> NewPorts(std::vector<std::string>* gone = nullptr);

private:
    Lister m_lister;
    std::optional<SPortMatch> m_match;
    std::set<std::string> m_present;  // listed at the last look
    std::set<std::string> m_taken;    // given out by NewPorts and listed since
};

}  // namespace vantix::station
