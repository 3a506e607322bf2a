#pragma once
// One serial port of `vantix update`: its update run, its output, and the
// loop that updates one board after another on it (--repeat, or each time a
// watched port appears), each port on a thread of its own.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/bauds.h"
#include "station/run_record.h"
#include "station/station_output.h"
#include "protocol/update_run.h"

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

// The operator's word that the next board is in place: a line on standard
// input lets the port that has waited longest go on.
class COperatorGate {
public:
    // False when stopped meanwhile, or when no word can come any more.
    bool Wait(const std::atomic<bool>& stop);
    // One word: the port waiting longest goes on; none waiting, it is dropped.
    void Release();
    // No word will come (standard input ended).
    void Close();

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<uint64_t> m_waiting;  // tickets, oldest first
    uint64_t m_nextTicket = 0;
    uint64_t m_released = 0;  // tickets up to this one may go on
    bool m_closed = false;
};

// What every port of one command does.
struct SStationPlan {
    SRunChoices choices;     // the same for every board
    int32_t baud = kDefaultBaud;
    uint32_t boards = 1;     // boards per port; 0: until stopped
    // --repeat or --watch: boards are numbered, each gets a result line, and
    // a long wait for the link is no news.
    bool boardAfterBoard = false;
    BoardPresence presence = BoardPresence::Link;
    long linkTimeoutS = 30;  // for the time-out's message
    const std::atomic<bool>* stop = nullptr;  // the operator's stop request
    CReportSink* report = nullptr;            // null: no report
    COperatorGate* operatorGate = nullptr;    // BoardPresence::Operator
    // A port that has just appeared may not open at once (its node is still
    // being set up): the first open is tried again for this long.
    uint32_t openRetryMs = 0;
    // Reads the fixture's board-present switch; the port's modem status
    // unless set (a test plays the switch).
    std::function<bool(CRsCom& com, BoardPresence line, bool& present)> readSwitch;
};

enum class StationStep : uint8_t {
    Starting,
    Updating,          // a run is under way (linking waits for the board)
    AwaitingLeave,     // the board's run is over; it is still on the fixture
    AwaitingArrival,   // the next board is not in place yet (port, switch, operator)
    AwaitingReport,    // the report does not take records: no board is taken
    Done,
};

// How a board ended, the worst last; a port that failed ends its station.
enum class BoardEnd : uint8_t { Passed, Failed, Refused, PortFailed };

struct SPortStation {
    std::string name;
    std::unique_ptr<IStationOutput> output;
    std::unique_ptr<CUpdateRun> run;
    std::thread thread;

    std::atomic<StationStep> step{StationStep::Starting};
    std::atomic<uint32_t> board{0};     // the board being updated, from 1
    std::atomic<bool> toldWaiting{false};  // the still-waiting notice was given for this board
    // Written by the port's thread, read by a progress display meanwhile.
    std::atomic<BoardEnd> lastEnd{BoardEnd::Passed};   // of the last board
    std::atomic<BoardEnd> worstEnd{BoardEnd::Passed};  // of every board
    std::atomic<uint32_t> passed{0};
    std::atomic<uint32_t> failed{0};
    // Written by the port's thread; read once it has ended.
    std::string openFailure;  // why the port did not open, or went away
    std::string portFailure;  // what became of the port, in the report's words
};

// Updates board after board on the station's port until the plan's count is
// reached, the stop is requested, the image is refused or the port fails.
// After each board it waits for the board to leave, as the plan's presence
// says. Each result is told on the station's output and written to the report.
void ServePort(SPortStation& station, const SStationPlan& plan);

// The last board's result as the log says it: "Succeed", "Fail", "Stopped",
// "Refused", "Port failed".
const char* ResultText(const SPortStation& station);
// The same as the report's records say it: "succeeded", "failed", "stopped",
// "refused", "port failed".
const char* RecordResultText(const SPortStation& station);
// Why the last board did not succeed, in a few words ("" when it did).
std::string ReasonText(const SPortStation& station);
// What a port's progress row says besides the bar: a stall, and with several
// ports or boards (showSteps), the step it is at or how it ended.
std::string ActivityText(const SPortStation& station, bool showSteps);

}  // namespace vantix::station
