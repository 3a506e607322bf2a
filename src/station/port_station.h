#pragma once
// One serial port of `vantix update`: its update run, its output, and the
// loop that updates one board after another on it (--repeat, or each time a
// watched port appears), each port on a thread of its own.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/bauds.h"
#include "protocol/update_run.h"
#include "record/report_sink.h"
#include "station/board_log.h"
#include "station/board_presence.h"
#include "station/operator_gate.h"
#include "station/station_output.h"

namespace vantix::station {

// What every port of one command does.
struct SStationPlan {
    SRunChoices choices;     // the same for every board
    int32_t baud = kDefaultBaud;
    uint32_t boards = 1;     // boards per port; 0: until stopped
    // --repeat or --watch: boards are numbered, each gets a result line, and
    // a long wait for the link is no news.
    bool boardAfterBoard = false;
    BoardPresence presence = BoardPresence::Link;
    const std::atomic<bool>* stop = nullptr;  // the operator's stop request
    record::CReportSink* report = nullptr;            // null: no report
    COperatorGate* operatorGate = nullptr;    // BoardPresence::Operator
    // A port that has just appeared may not open at once (its node is still
    // being set up): the first open is tried again for this long.
    uint32_t openRetryMs = 0;
    // Reads the fixture's board-present switch; the port's modem status
    // unless set (a test plays the switch).
    std::function<bool(CRsCom& com, BoardPresence line, bool& present)> readSwitch;

    // In every record: where and by whom.
    std::string stationId;
    std::string operatorName;
    // This many failed boards in a row end the port's station: a fixture or
    // an image that fails every board should not go on failing them. 0: never.
    uint32_t stopAfterFailures = 0;
    // Set: each board's serial number, asked for once the board is in place
    // (and, where the operator says a board is in place, in place of that
    // word); nullopt when none will come (stopped, input ended).
    std::function<std::optional<std::string>(SPortStation& station, uint32_t board)> askSerial;
    // Not empty: every board gets a log file of its own in this folder.
    std::string logDir;
};

enum class StationStep : uint8_t {
    Starting,
    Updating,          // a run is under way (linking waits for the board)
    AwaitingLeave,     // the board's run is over; it is still on the fixture
    AwaitingArrival,   // the next board is not in place yet (port, switch, operator)
    AwaitingReport,    // the report does not take records: no board is taken
    AwaitingSerial,    // the board is in place; its serial number is not given yet
    Done,
};

// A port's place in the line for the operator's words.
enum class WordPlace : uint8_t {
    None,    // waits for no word
    InLine,  // waits behind another port
    Turn,    // the next word is this port's
};

// How a board ended, the worst last; a port that failed ends its station.
enum class BoardEnd : uint8_t { Passed, Failed, Refused, PortFailed };

struct SPortStation {
    std::string name;
    // The front end's output, and over it what the station and its run speak
    // to: the same, and the board's own log file while there is one.
    std::unique_ptr<IStationOutput> output;
    std::unique_ptr<CBoardLogOutput> boardLog;
    std::unique_ptr<CUpdateRun> run;
    std::thread thread;

    std::atomic<StationStep> step{StationStep::Starting};
    std::atomic<uint32_t> board{0};     // the board being updated, from 1
    // Where the port stands for the operator's next word (set by COperatorGate).
    std::atomic<WordPlace> wordPlace{WordPlace::None};
    // Written by the port's thread, read by a progress display meanwhile.
    std::atomic<BoardEnd> lastEnd{BoardEnd::Passed};   // of the last board
    std::atomic<BoardEnd> worstEnd{BoardEnd::Passed};  // of every board
    std::atomic<uint32_t> passed{0};
    std::atomic<uint32_t> failed{0};
    std::atomic<uint32_t> failedInARow{0};
    std::atomic<bool> stoppedAfterFailures{false};  // the port was ended for its failures in a row

    // The board's serial number ("" when none is asked), for a display on another thread.
    void SetSerial(std::string serial)
    {
        std::lock_guard<std::mutex> hold(m_serialLock);
        m_serial = std::move(serial);
    }
    std::string Serial() const
    {
        std::lock_guard<std::mutex> hold(m_serialLock);
        return m_serial;
    }
    // Written by the port's thread; read once it has ended.
    std::string openFailure;  // why the port did not open, or went away
    std::string portFailure;  // what became of the port, in the report's words

private:
    mutable std::mutex m_serialLock;
    std::string m_serial;
};

// Gives a station its output and its run: everything the run and the
// station say goes to `output`, and to a board's log file while it has one.
void EquipStation(SPortStation& station, std::unique_ptr<IStationOutput> output, const SSettings& settings = {});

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
