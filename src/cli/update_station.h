#pragma once
// One serial port of `vantix update`: its update run, its output, and the
// loop that updates one board after another on it (--repeat, or each time a
// watched port appears), each port on a thread of its own.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "cli/run_report.h"
#include "cli/terminal_output.h"
#include "protocol/update_run.h"

namespace vantix::cli {

// What every port of one command does.
struct SStationPlan {
    int32_t baud = 115200;
    uint32_t boards = 1;     // boards per port; 0: until stopped
    // --repeat or --watch: boards are numbered, each gets a result line, and
    // a long wait for the link is no news.
    bool boardAfterBoard = false;
    long linkTimeoutS = 30;  // for the time-out's message
    const std::atomic<bool>* stop = nullptr;  // the operator's stop request
    CReportSink* report = nullptr;            // null: no report
    // A port that has just appeared may not open at once (its node is still
    // being set up): the first open is tried again for this long.
    uint32_t openRetryMs = 0;
    // --watch on a port named with --com: each time the port appears it is
    // a board; after its run the station waits for the port to go away.
    bool followPresence = false;
};

enum class StationStep : uint8_t {
    Starting,
    Updating,       // a run is under way (linking waits for the board)
    AwaitingQuiet,  // the last board failed and is still on the line
    AwaitingPort,   // the port is not there (followPresence)
    AwaitingRemoval,  // the board's run is over; its port is still there (followPresence)
    Done,
};

struct SPortStation {
    std::string name;
    std::unique_ptr<CTerminalOutput> output;
    std::unique_ptr<CUpdateRun> run;
    std::thread thread;

    std::atomic<StationStep> step{StationStep::Starting};
    std::atomic<uint32_t> board{0};     // the board being updated, from 1
    std::atomic<bool> toldWaiting{false};  // the still-waiting notice was given for this board
    // Written by the port's thread; read once it has ended.
    int exitCode = 0;    // of the last board
    int worstExit = 0;   // of every board
    uint32_t passed = 0;
    uint32_t failed = 0;
    std::string openFailure;  // why the port did not open
};

// Updates board after board on the station's port until the plan's count is
// reached, the stop is requested, the image is refused or the port fails.
// Each result is told on the station's output and written to the report.
void ServePort(SPortStation& station, const SStationPlan& plan);

// "Succeed", "Fail", "Stopped", "Refused", "Port failed": the last board's result.
const char* ResultText(const SPortStation& station);
// Why the last board did not succeed, in a few words ("" when it did).
std::string ReasonText(const SPortStation& station);
// What a port's progress row says besides the bar: a stall, and with several
// ports or boards (showSteps), the step it is at or how it ended.
std::string ActivityText(const SPortStation& station, bool showSteps);

}  // namespace vantix::cli
