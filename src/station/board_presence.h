#pragma once
// How a station sees a board leave the fixture and the next one arrive: the
// ways, their names and notes, and the waits for each.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantix::station {

// How a station sees a board leave the fixture, and the next one arrive.
enum class BoardPresence : uint8_t {
    Link,      // a board in its boot loader answers the link; one that no longer does has left
    Port,      // the board brings its own adapter: the port appears with it and goes with it
    Dsr,       // a modem-status line that a board-present switch of the fixture asserts
    Cts,
    Dcd,
    Ri,
    Operator,  // the operator says the next board is in place
};

// Every way, in the order the help gives them.
inline constexpr BoardPresence kBoardPresences[] = {BoardPresence::Link, BoardPresence::Port, BoardPresence::Dsr,
                                                    BoardPresence::Cts,  BoardPresence::Dcd,  BoardPresence::Ri,
                                                    BoardPresence::Operator};

// "link", "port", "dsr", "cts", "dcd", "ri", "operator".
const char* BoardPresenceName(BoardPresence presence);
std::optional<BoardPresence> ParseBoardPresence(std::string_view text);
// What the station waits for between boards, for the log.
std::string BoardPresenceNote(BoardPresence presence, bool withReset);
// "DSR": the modem-status line a presence names, as adapters label it.
std::string SwitchLineName(BoardPresence presence);

struct SPortStation;
struct SStationPlan;

// How a wait for a board ended.
enum class BoardWait : uint8_t { Done, Stopped, PortGone, SwitchUnreadable };

// Opens the station's port unless it is open, trying again for the plan's
// openRetryMs where `retry`; false, with why in the station's openFailure.
bool OpenStationPort(SPortStation& station, const SStationPlan& plan, bool retry);
// Waits while the port's presence is `present`; false when stopped meanwhile.
bool WaitWhilePresence(const SPortStation& station, const SStationPlan& plan, bool present);
// Until the board just updated has left the fixture, as the plan sees it.
BoardWait AwaitLeave(SPortStation& station, const SStationPlan& plan);
// Until board `board` is in place, where the link does not wait for it.
BoardWait AwaitArrival(SPortStation& station, const SStationPlan& plan, uint32_t board);

}  // namespace vantix::station
