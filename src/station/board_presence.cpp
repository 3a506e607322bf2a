#include "station/board_presence.h"

#include <chrono>
#include <thread>

#include "station/port_presence.h"
#include "station/port_station.h"

namespace vantix::station {

namespace {

// Waiting for a finished board to leave the line: one link packet, an
// answer awaited this long, then a pause before the next look. A board has
// left once that many looks in a row go unanswered: one lost answer is no
// removal.
constexpr uint32_t kQuietListenMs = 300;
constexpr auto kQuietPause = std::chrono::milliseconds(200);
constexpr int kUnansweredLooksToLeave = 2;
// How often a followed port, or a board-present switch, is looked at.
constexpr auto kPresencePause = std::chrono::milliseconds(200);
constexpr auto kSwitchPause = std::chrono::milliseconds(50);

}  // namespace

// "DSR": the modem-status line a presence names, as adapters label it.
std::string SwitchLineName(BoardPresence presence)
{
    std::string line = BoardPresenceName(presence);
    for (char& c : line) c = static_cast<char>(c - 'a' + 'A');
    return line;
}

const char* BoardPresenceName(BoardPresence presence)
{
    switch (presence) {
    case BoardPresence::Link: return "link";
    case BoardPresence::Port: return "port";
    case BoardPresence::Dsr: return "dsr";
    case BoardPresence::Cts: return "cts";
    case BoardPresence::Dcd: return "dcd";
    case BoardPresence::Ri: return "ri";
    case BoardPresence::Operator: return "operator";
    }
    return "";
}

std::optional<BoardPresence> ParseBoardPresence(std::string_view text)
{
    for (BoardPresence p : kBoardPresences)
        if (text == BoardPresenceName(p)) return p;
    return std::nullopt;
}

std::string BoardPresenceNote(BoardPresence presence, bool withReset)
{
    switch (presence) {
    case BoardPresence::Link:
        return std::string("a board has left once its boot loader no longer answers the link") +
               (withReset ? " after the reset steps" : "") + ", and the next is the next to answer it";
    case BoardPresence::Port: return "a board comes with its port and leaves with it";
    case BoardPresence::Operator: return "the operator says when the next board is in place (Enter)";
    default: return "a board is in place while " + SwitchLineName(presence) + " is asserted, and has left once it is not";
    }
}

// Waits while the port's presence is `present`; false when stopped meanwhile.
bool WaitWhilePresence(const SPortStation& station, const SStationPlan& plan, bool present)
{
    while (!plan.stop->load() && PortPresent(station.name) == present) std::this_thread::sleep_for(kPresencePause);
    return !plan.stop->load();
}

bool OpenStationPort(SPortStation& station, const SStationPlan& plan, bool retry)
{
    CRsCom& com = station.run->Port();
    if (com.IsOpen() && !com.IsLost()) return true;
    bool opened = com.OpenPort(station.name, BootLoaderLine(plan.baud));
    for (const auto since = std::chrono::steady_clock::now();
         !opened && retry && !plan.stop->load() &&
         std::chrono::steady_clock::now() - since < std::chrono::milliseconds(plan.openRetryMs);) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        opened = com.OpenPort(station.name, BootLoaderLine(plan.baud));
    }
    if (!opened) station.openFailure = com.OpenFailureText();
    return opened;
}

namespace {

bool ReadSwitch(SPortStation& station, const SStationPlan& plan, bool& present)
{
    CRsCom& com = station.run->Port();
    if (plan.readSwitch) return plan.readSwitch(com, plan.presence, present);
    SModemStatus status;
    if (!com.GetModemStatus(status)) return false;
    switch (plan.presence) {
    case BoardPresence::Dsr: present = status.dsr; break;
    case BoardPresence::Cts: present = status.cts; break;
    case BoardPresence::Dcd: present = status.dcd; break;
    default: present = status.ri; break;
    }
    return true;
}

// Waits while the board-present switch reads `present`.
BoardWait WaitWhileSwitch(SPortStation& station, const SStationPlan& plan, bool present)
{
    if (!OpenStationPort(station, plan, false)) return BoardWait::PortGone;
    for (;;) {
        if (plan.stop->load()) return BoardWait::Stopped;
        bool now = false;
        if (!ReadSwitch(station, plan, now)) {
            CRsCom& com = station.run->Port();
            station.openFailure = com.ControlLineFailureText();
            return com.IsLost() ? BoardWait::PortGone : BoardWait::SwitchUnreadable;
        }
        if (now != present) return BoardWait::Done;
        std::this_thread::sleep_for(kSwitchPause);
    }
}

std::string LeftNote(const SPortStation& station)
{
    return "board " + std::to_string(station.board) + " has left " + station.name;
}

// Said when the board has left, so that whoever swaps the boards (a test,
// too) sees that the station saw it go.
BoardWait BoardHasLeft(SPortStation& station, const std::string& note)
{
    station.boardLog->ShowMessage(MessageKind::Info, note);
    return BoardWait::Done;
}

}  // namespace

// Until the board just updated has left the fixture, as the plan sees it.
BoardWait AwaitLeave(SPortStation& station, const SStationPlan& plan)
{
    station.step = StationStep::AwaitingLeave;
    CUpdateRun& run = *station.run;
    switch (plan.presence) {
    case BoardPresence::Operator: return BoardWait::Done;  // the operator's word for the next board says it
    case BoardPresence::Port:
        if (!WaitWhilePresence(station, plan, true)) return BoardWait::Stopped;
        return BoardHasLeft(station, station.name + " went away; the next board comes with it");
    case BoardPresence::Link: {
        if (!OpenStationPort(station, plan, false)) return BoardWait::PortGone;
        for (int unanswered = 0; unanswered < kUnansweredLooksToLeave;) {
            if (plan.stop->load()) return BoardWait::Stopped;
            const bool answered = run.BootLoaderAnswers(kQuietListenMs);
            if (run.Port().IsLost()) {
                station.openFailure = "the port went away";
                return BoardWait::PortGone;
            }
            unanswered = answered ? 0 : unanswered + 1;
            if (unanswered < kUnansweredLooksToLeave) std::this_thread::sleep_for(kQuietPause);
        }
        return BoardHasLeft(station, LeftNote(station));
    }
    default: {
        const BoardWait wait = WaitWhileSwitch(station, plan, true);
        return wait == BoardWait::Done ? BoardHasLeft(station, LeftNote(station)) : wait;
    }
    }
}

namespace {

// Until the operator says board `board` is in place. Asked only once the
// port is first in line: the next Enter is this board's.
BoardWait AwaitOperatorsWord(SPortStation& station, const SStationPlan& plan, uint32_t board)
{
    SWordAsk ask;
    ask.port = &station;
    ask.prompt = [&] {
        station.boardLog->ShowMessage(MessageKind::Info, "put board " + std::to_string(board) + " on " + station.name +
                                                             " in place, then press Enter");
    };
    return plan.operatorGate->Wait(*plan.stop, ask) ? BoardWait::Done : BoardWait::Stopped;
}

}  // namespace

// Until the next board is in place, where the link does not wait for it.
BoardWait AwaitArrival(SPortStation& station, const SStationPlan& plan, uint32_t board)
{
    station.step = StationStep::AwaitingArrival;
    switch (plan.presence) {
    case BoardPresence::Port: return WaitWhilePresence(station, plan, false) ? BoardWait::Done : BoardWait::Stopped;
    case BoardPresence::Operator:
        // In place when the station was started; with serials, the serial's Enter says it.
        if (board == 1 || plan.askSerial) return BoardWait::Done;
        return AwaitOperatorsWord(station, plan, board);
    case BoardPresence::Link: return BoardWait::Done;  // the link waits for it
    default: return WaitWhileSwitch(station, plan, false);
    }
}

}  // namespace vantix::station
