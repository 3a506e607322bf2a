#include "base/local_time.h"
#include "station/port_station.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "base/tick_clock.h"
#include "station/board_presence.h"
#include "station/outcome_text.h"
#include "station/refusal_text.h"

namespace vantix::station {

namespace {

// A report that does not take records is tried again this often.
constexpr auto kReportRetryPause = std::chrono::seconds(1);
// On a terminal, a packet without an answer for this long shows as a stall.
constexpr uint32_t kStallShownMs = 2000;

// How the board (or the port) ended, kept with the worst of every board.
void End(SPortStation& station, BoardEnd end)
{
    station.lastEnd = end;
    if (end > station.worstEnd) station.worstEnd = end;
}

// After a failed run, standard error says in words what went wrong, and
// after a stop what the device may now hold.
void ExplainOutcome(SPortStation& station, const SStationPlan& plan)
{
    CUpdateRun& run = *station.run;
    const SRunOutcome outcome = run.Outcome();
    if (outcome.linkTimedOut) {
        station.boardLog->ShowMessage(MessageKind::Error,
                                    "the boot loader on " + station.name + " did not answer the link within " +
                                        std::to_string(plan.choices.timing.linkTimeoutMs / 1000) +
                                        " s: is the device in its boot loader, on this port, at " +
                                        std::to_string(plan.baud) + " baud, and does it expect this link preamble?");
    }
    // A refused image (the target bytes were taken): what was checked, and what would pass.
    if (outcome.refused && outcome.stage == RunStage::Loading && outcome.portByte) {
        const std::string note = ImageRefusalNote(outcome);
        if (!note.empty()) station.boardLog->ShowMessage(MessageKind::Info, note);
    }
    if (outcome.stopped && outcome.stage >= RunStage::Erase) {
        station.boardLog->ShowMessage(MessageKind::Warning, "the update on " + station.name + " was stopped in the " +
                                                              StepText(outcome) +
                                                              ": the device may now hold a partial image and "
                                                              "must be updated again");
    }
    if (const std::string text = FailureText(outcome, outcome.portByte, station.name); !text.empty())
        station.boardLog->ShowMessage(MessageKind::Error, text);
}

void Report(const SPortStation& station, const SStationPlan& plan, record::SRunRecord record)
{
    if (!plan.report) return;
    const SRunOutcome outcome = station.run->Outcome();
    record.station = plan.stationId;
    record.operatorName = plan.operatorName;
    record.port = station.name;
    record.board = station.board;
    record.image = plan.choices.path;
    record.target = plan.choices.portText;
    if (outcome.image.loaded) {
        record.imageSize = outcome.image.size;
        record.imageCrc = outcome.image.crc;
    } else if (plan.choices.pinned) {
        // Pinned, but not sent (a port that failed): the image this board would have had.
        record.imageSize = static_cast<uint32_t>(plan.choices.pinned->load.data.size());
        record.imageCrc = plan.choices.pinned->crc;
    }
    record.result = RecordResultText(station);
    if (station.lastEnd == BoardEnd::PortFailed) {
        record.reason = station.portFailure;
    } else {
        record.reason = OutcomeReason(outcome, outcome.portByte);
        record.bytesAcknowledged = outcome.bytesSent;
        if (!outcome.succeeded) {
            record.stage = RunStageName(outcome.stage);
            if (outcome.stage == RunStage::Data && outcome.failedPacket) record.packet = outcome.failedPacket;
            if (outcome.failure.source == AckSource::Device && !outcome.refused) record.code = outcome.failure.code;
        }
    }
    plan.report->Write(record);
}

// The port's station ends without a board: told, and kept once in the
// report as a port that failed (`failure` in its words); no board was there
// to fail. The record takes the number `board`.
void EndWithPortFailure(SPortStation& station, const SStationPlan& plan, std::string failure,
                        const std::string& told, uint32_t board)
{
    station.portFailure = std::move(failure);
    station.boardLog->ShowMessage(MessageKind::Error, told);
    End(station, BoardEnd::PortFailed);
    record::SRunRecord record;
    record.started = record.ended = std::chrono::system_clock::now();
    station.board = board;
    Report(station, plan, record);
}

void PortDidNotOpen(SPortStation& station, const SStationPlan& plan, uint32_t board)
{
    EndWithPortFailure(station, plan, "cannot open the serial port: " + station.openFailure,
                       "cannot open the serial port " + station.name + ": " + station.openFailure, board);
}

// The port went away, or cannot show the board-present switch, after
// `board` boards (0: before the first).
void EndAtPort(SPortStation& station, const SStationPlan& plan, BoardWait why, uint32_t board)
{
    if (why == BoardWait::PortGone && board == 0) return PortDidNotOpen(station, plan, 1);
    std::string failure, told;
    if (why == BoardWait::PortGone) {
        failure = "the serial port went away after board " + std::to_string(board) + " (" + station.openFailure + ")";
        told = failure + " on " + station.name + ": no more boards on it";
    } else {
        failure = "cannot read " + SwitchLineName(plan.presence) + " (" + station.openFailure + ")";
        told = failure + " on " + station.name + ": the port shows no board-present switch; choose another --presence";
    }
    EndWithPortFailure(station, plan, failure, told, board + 1);
}

// Until the report takes records again; false when stopped meanwhile.
bool AwaitReport(SPortStation& station, const SStationPlan& plan)
{
    if (!plan.report || plan.report->Healthy()) return true;
    station.step = StationStep::AwaitingReport;
    while (!plan.stop->load()) {
        if (plan.report->WriteKept()) return true;
        std::this_thread::sleep_for(kReportRetryPause);
    }
    return false;
}

// "12:03:04", the local time of a moment `agoMs` before now.
std::string ClockText(uint32_t agoMs)
{
    const auto then = std::chrono::system_clock::now() - std::chrono::milliseconds(agoMs);
    std::tm local{};
    LocalTime(std::chrono::system_clock::to_time_t(then), local);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

}  // namespace

std::string ActivityText(const SPortStation& station, bool showSteps)
{
    CUpdateRun& run = *station.run;
    const StationStep step = station.step;
    const uint32_t board = station.board;
    if (step == StationStep::Done) {
        if (!showSteps) return "";
        if (station.lastEnd == BoardEnd::PortFailed) return RecordResultText(station);
        if (station.passed + station.failed > 1) {
            return std::to_string(station.passed) + " passed, " + std::to_string(station.failed) + " failed";
        }
        return RecordResultText(station);
    }
    if (step == StationStep::AwaitingArrival) return "waiting for board " + std::to_string(board + 1);
    if (step == StationStep::AwaitingLeave)
        return "board " + std::to_string(board) + (station.lastEnd == BoardEnd::Passed ? " passed" : " failed") +
               "; waiting for it to leave";
    if (step == StationStep::AwaitingReport) return "the report takes no records; no board is taken";
    if (step == StationStep::AwaitingSerial) {
        // One port at a time is asked: the others say they are in line, so
        // that the one prompt shown is not taken for a lost one.
        const bool inLine = station.wordPlace == WordPlace::InLine;
        return "board " + std::to_string(board) +
               (inLine ? ": in line for its serial number" : ": waiting for its serial number");
    }
    if (step == StationStep::Starting || !run.IsRunActive()) return showSteps ? "starting" : "";
    const RunStage stage = run.Stage();
    if (const SLongWait wait = run.CurrentWait();
        wait.awaited.command != kCmdLink && wait.awaited.command != 0 && wait.waitedMs >= kStallShownMs) {
        std::string text = "waiting for " + AwaitedBrief(wait.awaited) + " since " + ClockText(wait.waitedMs);
        if (wait.mayStillMs != kWaitsUntilStopped) text += ", up to " + DurationText(wait.mayStillMs + 999) + " more";
        return text;
    }
    if (!showSteps) return "";
    const std::string onBoard = board > 1 || station.passed + station.failed > 0 ? "board " + std::to_string(board) + ": " : "";
    switch (stage) {
    case RunStage::Idle: return run.Running() ? "loading the image" : "finishing";
    case RunStage::Loading: return "loading the image";
    case RunStage::Link:
        return onBoard.empty() ? "waiting for the boot loader to answer the link"
                               : "waiting for board " + std::to_string(board);
    case RunStage::Erase: return onBoard + "erasing";
    case RunStage::Data: return "";  // the bar
    case RunStage::Stop: return onBoard + "finishing";
    }
    return "";
}

const char* ResultText(const SPortStation& station)
{
    switch (station.lastEnd) {
    case BoardEnd::Passed: return "Succeed";
    case BoardEnd::Refused: return "Refused";
    case BoardEnd::PortFailed: return "Port failed";
    case BoardEnd::Failed: break;
    }
    return station.run->Outcome().stopped ? "Stopped" : "Fail";
}

const char* RecordResultText(const SPortStation& station)
{
    using record::RecordResult;
    switch (station.lastEnd) {
    case BoardEnd::Passed: return record::RecordResultWord(RecordResult::Succeeded);
    case BoardEnd::Refused: return record::RecordResultWord(RecordResult::Refused);
    case BoardEnd::PortFailed: return record::RecordResultWord(RecordResult::PortFailed);
    case BoardEnd::Failed: break;
    }
    return record::RecordResultWord(station.run->Outcome().stopped ? RecordResult::Stopped : RecordResult::Failed);
}

std::string ReasonText(const SPortStation& station)
{
    if (station.lastEnd == BoardEnd::Passed) return "";
    if (station.lastEnd == BoardEnd::PortFailed) return station.portFailure;
    const SRunOutcome outcome = station.run->Outcome();
    return OutcomeReason(outcome, outcome.portByte);
}

void EquipStation(SPortStation& station, std::unique_ptr<IStationOutput> output, const SSettings& settings)
{
    station.output = std::move(output);
    station.boardLog = std::make_unique<CBoardLogOutput>(*station.output);
    station.run = std::make_unique<CUpdateRun>(*station.boardLog, settings);
}

namespace {

// The board's own log file, where the plan keeps one; its path for the record.
std::optional<std::string> BeginBoardLog(SPortStation& station, const SStationPlan& plan, uint32_t board,
                                         const std::optional<std::string>& serial)
{
    if (plan.logDir.empty()) return std::nullopt;
    const std::string name = serial ? *serial : station.name + "-board" + std::to_string(board);
    std::string error;
    std::optional<std::string> path = station.boardLog->Begin(plan.logDir, name, std::chrono::system_clock::now(), &error);
    if (!path) {
        station.boardLog->ShowMessage(MessageKind::Warning, "no log file for board " + std::to_string(board) + " on " +
                                                                station.name + " in " + plan.logDir + ": " + error);
    }
    return path;
}

// Counts the board's end into the failures in a row; true when they end the port.
bool TooManyFailures(SPortStation& station, const SStationPlan& plan, const SRunOutcome& outcome)
{
    const bool failed = !outcome.succeeded && !outcome.stopped && !outcome.refused;
    station.failedInARow = failed ? station.failedInARow + 1 : 0;
    if (!plan.stopAfterFailures || station.failedInARow < plan.stopAfterFailures) return false;
    station.stoppedAfterFailures = true;
    station.boardLog->ShowMessage(MessageKind::Error,
                                  std::to_string(station.failedInARow.load()) + " boards in a row failed on " +
                                      station.name + ": the port is stopped; check the fixture and the image");
    return true;
}

}  // namespace

void ServePort(SPortStation& station, const SStationPlan& plan)
{
    CUpdateRun& run = *station.run;
    // The run's log names neither, and one device's lines have no prefix.
    station.boardLog->Log(FormatPiece("port %s at %d baud\r\n", station.name.c_str(), static_cast<int>(plan.baud)));
    if (plan.boardAfterBoard) {
        station.boardLog->ShowMessage(MessageKind::Info, "on " + station.name + ", " +
                                                           BoardPresenceNote(plan.presence, !plan.choices.reset.Empty()));
    }
    for (uint32_t board = 1; plan.boards == 0 || board <= plan.boards; ++board) {
        if (plan.stop->load()) break;
        // The records are the line's evidence: no board while they cannot be kept.
        if (!AwaitReport(station, plan)) break;
        const auto waitBegan = std::chrono::system_clock::now();
        const BoardWait arrival = AwaitArrival(station, plan, board);
        if (arrival == BoardWait::Stopped) break;
        if (arrival != BoardWait::Done) {
            EndAtPort(station, plan, arrival, board - 1);
            break;
        }
        station.board = board;
        std::optional<std::string> serial;
        if (plan.askSerial) {
            station.SetSerial("");
            station.step = StationStep::AwaitingSerial;
            serial = plan.askSerial(station, board);
            if (!serial) break;
            station.SetSerial(*serial);
            // Where the number went, in words: the operator can see it reached this board.
            station.boardLog->ShowMessage(MessageKind::Info, "board " + std::to_string(board) + " on " + station.name +
                                                                 " has the serial number " + *serial);
        }
        record::SRunRecord record;
        record.serial = serial;
        record.started = record.ended = std::chrono::system_clock::now();
        if (!OpenStationPort(station, plan, board == 1 || plan.presence == BoardPresence::Port)) {
            if (board > 1 && plan.presence != BoardPresence::Port) {
                EndAtPort(station, plan, BoardWait::PortGone, board - 1);
                break;
            }
            PortDidNotOpen(station, plan, board);
            if (plan.presence == BoardPresence::Port && WaitWhilePresence(station, plan, true)) continue;
            break;
        }
        if (board == 1) {
            if (const std::string& advice = run.Port().LatencyAdvice(); !advice.empty())
                station.boardLog->ShowMessage(MessageKind::Warning, advice);
        }
        record.logFile = BeginBoardLog(station, plan, board, serial);
        station.step = StationStep::Updating;
        run.StartRun(plan.choices);
        run.WaitForRun();
        station.boardLog->Flush();

        const SRunOutcome outcome = run.Outcome();
        record::SetRecordTimes(record, waitBegan, std::chrono::system_clock::now(), outcome.elapsedMs,
                               outcome.linkedAfterMs);
        // A station stopped while it waited for a board: no board was there.
        if (plan.boardAfterBoard && outcome.stopped && outcome.stage == RunStage::Link) {
            station.boardLog->End();
            break;
        }
        End(station, outcome.succeeded ? BoardEnd::Passed : outcome.refused ? BoardEnd::Refused : BoardEnd::Failed);
        ++(outcome.succeeded ? station.passed : station.failed);
        ExplainOutcome(station, plan);
        if (plan.boardAfterBoard)
            station.boardLog->BoardResult({board, ResultText(station), ReasonText(station), record.started, record.ended});
        Report(station, plan, record);
        const bool tooManyFailures = TooManyFailures(station, plan, outcome);
        station.boardLog->End();
        if (tooManyFailures) break;
        // Every later board would be refused alike, or the operator asked to end.
        if (outcome.refused || outcome.stopped) break;
        if (plan.presence == BoardPresence::Link && outcome.linkTimedOut) break;
        if (!plan.boardAfterBoard || board == plan.boards) break;
        // One board is one board: the next is taken only once this one has gone.
        const BoardWait leave = AwaitLeave(station, plan);
        if (leave == BoardWait::Stopped) break;
        if (leave != BoardWait::Done) {
            EndAtPort(station, plan, leave, board);
            break;
        }
    }
    if (run.Port().IsOpen()) run.Port().ClosePort();
    station.step = StationStep::Done;
}

}  // namespace vantix::station
