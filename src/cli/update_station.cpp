/*
 * Serves the boards of one serial port one after another: opens the port, runs the update, tells
 * and records the outcome, then waits for the board to leave. ServePort drives this loop and keeps
 * its state in SPortStation: the step, the board number, the counts and the exit codes.
 * ActivityText reads that state and the live run for the progress row while ServePort is blocked,
 * so it is meant for another thread. The result helpers read the exit code first, because a port
 * that failed to open has no run outcome for its board. The waits between runs end when plan.stop
 * is set.
 */
#include "cli/update_station.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "cli/commands.h"
#include "cli/console_init.h"
#include "cli/outcome_text.h"
#include "cli/port_presence.h"
#include "cli/refusal_text.h"
#include "image/image_crc.h"
#include "protocol/clock.h"

namespace vantix::cli {

namespace {

// The line the boot loader speaks: 8 data bits, no parity, two stop bits
// (OpenPort's selectors).
constexpr int16_t kNoParity = 0;
// A selector, not a count: 4 selects eight data bits.
constexpr int16_t kEightBits = 4;
constexpr int32_t kTwoStopBits = 2;

// Waiting for a finished board to leave the line: one link packet, an
// answer awaited this long, then a pause before the next look.
constexpr uint32_t kQuietListenMs = 300;
constexpr auto kQuietPause = std::chrono::milliseconds(200);
// How often a followed port is looked for.
constexpr auto kPresencePause = std::chrono::milliseconds(200);
// On a terminal, a packet without an answer for this long shows as a stall.
constexpr uint32_t kStallShownMs = 2000;

// After a failed run, standard error says in words what went wrong, and
// after a stop what the device may now hold.
void ExplainOutcome(SPortStation& station, const SStationPlan& plan)
{
    // The checks below are independent, so one run can bring several messages. They read the
    // finished outcome, so this is called only after WaitForRun.
    CUpdateRun& run = *station.run;
    const SRunOutcome outcome = run.Outcome();
    if (outcome.linkTimedOut) {
        station.output->ShowMessage(MessageKind::Error,
                                    "the boot loader on " + station.name + " did not answer the link within " +
                                        std::to_string(plan.linkTimeoutS) +
                                        " s: is the device in its boot loader, on this port, at " +
                                        std::to_string(plan.baud) + " baud, and does it expect this link preamble?");
    }
    // A refused image (the target bytes were taken): what was checked, and what would pass.
    if (outcome.refused && outcome.stage == RunStage::Loading && run.m_portByte) {
        const std::string note = ImageRefusalNote(run);
        if (!note.empty()) station.output->ShowMessage(MessageKind::Info, note);
    }
    // A stop in an earlier stage gives no warning, as the device's image has not been touched yet.
    // The comparison needs RunStage's values to follow the order of the run.
    if (outcome.stopped && outcome.stage >= RunStage::Erase) {
        station.output->ShowMessage(MessageKind::Warning, "the update on " + station.name + " was stopped in the " +
                                                              StepText(outcome) +
                                                              ": the device may now hold a partial image and "
                                                              "must be updated again");
    }
    if (const std::string text = FailureText(outcome, run.m_portByte, station.name); !text.empty())
        station.output->ShowMessage(MessageKind::Error, text);
}

const char* RecordResult(int exitCode, const SRunOutcome& outcome)
{
    // The exit code decides; the outcome is asked only to tell a stop from a failure, which share
    // one code.
    switch (exitCode) {
    case kExitOk: return "succeeded";
    case kExitRefused: return "refused";
    case kExitPortFailed: return "port failed";
    default: return outcome.stopped ? "stopped" : "failed";
    }
}

// The caller fills in only the times; the record is a copy, so what is added here does not reach
// the caller's.
void Report(const SPortStation& station, const SStationPlan& plan, SRunRecord record)
{
    if (!plan.report) return;
    const CUpdateRun& run = *station.run;
    record.port = station.name;
    record.board = station.board;
    record.image = run.m_strPath;
    record.target = run.m_strPort;
    // When no image was loaded, size and CRC keep the record's defaults instead of describing
    // empty data.
    if (!run.m_imageData.empty()) {
        record.imageSize = run.m_imageSize;
        record.imageCrc = ImageCrc(run.m_imageData.data(), run.m_imageData.size());
    }
    // No run was started for this board, so Outcome() would not speak of it; the text kept from
    // the open attempt is used.
    if (station.exitCode == kExitPortFailed) {
        record.result = "port failed";
        record.reason = "cannot open the serial port: " + station.openFailure;
    } else {
        const SRunOutcome outcome = run.Outcome();
        record.result = RecordResult(station.exitCode, outcome);
        record.reason = OutcomeReason(outcome, run.m_portByte);
        record.bytesAcknowledged = outcome.bytesSent;
        if (!outcome.succeeded) {
            record.stage = RunStageName(outcome.stage);
            // A packet number is recorded only for a failure in the data stage, and only when it
            // is not zero.
            if (outcome.stage == RunStage::Data && outcome.failedPacket) record.packet = outcome.failedPacket;
            // The code is recorded only when the device itself sent it; a refusal is told by its
            // reason alone.
            if (outcome.failure.source == AckSource::Device && !outcome.refused) record.code = outcome.failure.code;
        }
    }
    plan.report->Write(record);
}

// Waits while the port's presence is `present`; false when stopped meanwhile.
bool WaitWhilePresence(const SPortStation& station, const SStationPlan& plan, bool present)
{
    while (!plan.stop->load() && PortPresent(station.name) == present) std::this_thread::sleep_for(kPresencePause);
    // Asked again because the loop also ends on a stop: a port change that comes together with a
    // stop counts as stopped.
    return !plan.stop->load();
}

// "12:03:04", the local time of a moment `agoMs` before now.
std::string ClockText(uint32_t agoMs)
{
    // Counted back from the present: at 12:03:09 with agoMs 5000 the text is "12:03:04".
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
    // Read once, so the tests below agree with each other even if ServePort moves on meanwhile.
    const StationStep step = station.step;
    const uint32_t board = station.board;
    if (step == StationStep::Done) {
        if (!showSteps) return "";
        if (station.exitCode == kExitPortFailed) return "port failed";
        // One board shows its own outcome, several show the counts, as "3 passed, 1 failed".
        if (station.passed + station.failed > 1) {
            return std::to_string(station.passed) + " passed, " + std::to_string(station.failed) + " failed";
        }
        const SRunOutcome outcome = run.Outcome();
        return outcome.succeeded ? "succeeded" : outcome.stopped ? "stopped" : outcome.refused ? "refused" : "failed";
    }
    // This wait and the next two are shown even without showSteps.
    if (step == StationStep::AwaitingPort) return "waiting for the port to appear";
    if (step == StationStep::AwaitingRemoval)
        return "board " + std::to_string(board) + " done; waiting for the port to go away";
    // ServePort has already moved station.board on to the next board at this step, so the failed
    // one is board - 1. While awaiting removal it has not, and the number is used as it stands.
    if (step == StationStep::AwaitingQuiet)
        return "board " + std::to_string(board - 1) + " failed; take it off the line for the next";
    if (step == StationStep::Starting || !run.IsRunActive()) return showSteps ? "starting" : "";
    const RunStage stage = run.m_stage;
    const uint32_t packetTry = run.m_packetTry;
    // A try of 0 means there is no packet to wait for. Stalls in the link stage are left out,
    // since waiting for an answer is normal there.
    if (packetTry && stage >= RunStage::Erase) {
        const uint32_t waitedMs = TickCountMs() - run.m_packetSentMs;
        // At 1999 ms the usual step still shows, at 2000 ms the stall, with the clock time the
        // packet was sent.
        if (waitedMs >= kStallShownMs) {
            return "waiting for an answer since " + ClockText(waitedMs) + ", try " + std::to_string(packetTry) +
                   " of " + std::to_string(kPacketTries);
        }
    }
    if (!showSteps) return "";
    // A first board gets no number, so a single update reads "erasing" and a later one "board 2:
    // erasing".
    const std::string onBoard = board > 1 || station.passed + station.failed > 0 ? "board " + std::to_string(board) + ": " : "";
    switch (stage) {
    // Idle comes both before and after the stages of a run; m_running tells which.
    case RunStage::Idle: return run.m_running ? "loading the image" : "finishing";
    case RunStage::Loading: return "loading the image";
    case RunStage::Link:
        return onBoard.empty() ? "waiting for the boot loader to answer the link"
                               : "waiting for board " + std::to_string(board);
    case RunStage::Erase: return onBoard + "erasing";
    case RunStage::Data: return "";  // the bar
    case RunStage::Stop: return onBoard + "finishing";
    }
    // The switch has no default, so a compiler can warn when a new RunStage gets no text here.
    return "";
}

const char* ResultText(const SPortStation& station)
{
    switch (station.exitCode) {
    case kExitOk: return "Succeed";
    case kExitRefused: return "Refused";
    case kExitPortFailed: return "Port failed";
    default: return station.run->Outcome().stopped ? "Stopped" : "Fail";
    }
}

std::string ReasonText(const SPortStation& station)
{
    // Empty on success, which makes ServePort leave out the brackets after the result.
    if (station.exitCode == kExitOk) return "";
    if (station.exitCode == kExitPortFailed) return station.openFailure;
    return OutcomeReason(station.run->Outcome(), station.run->m_portByte);
}

// Blocks until the boards are done, a stop is asked or an outcome ends the line. Every way out of
// the loop is a break or its own end, so the step is always Done on return.
void ServePort(SPortStation& station, const SStationPlan& plan)
{
    CUpdateRun& run = *station.run;
    // plan.boards of 0 goes on until stopped. A board whose port would not open uses up a number
    // too.
    for (uint32_t board = 1; plan.boards == 0 || board <= plan.boards; ++board) {
        if (plan.stop->load()) break;
        if (plan.followPresence) {
            station.step = StationStep::AwaitingPort;
            if (!WaitWhilePresence(station, plan, false)) break;
        }
        station.board = board;
        station.toldWaiting = false;
        SRunRecord record;
        record.started = std::chrono::system_clock::now();
        bool opened = run.m_com.OpenPort(station.name, plan.baud, kNoParity, kEightBits, kTwoStopBits);
        // A first port, or one that has just appeared, may not be ready to open, so it is tried
        // again every 100 ms until openRetryMs has passed: 1000 gives about ten more tries. A
        // later board on a port that stayed gets one attempt.
        for (const auto since = std::chrono::steady_clock::now();
             !opened && (board == 1 || plan.followPresence) && !plan.stop->load() &&
             std::chrono::steady_clock::now() - since < std::chrono::milliseconds(plan.openRetryMs);) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            opened = run.m_com.OpenPort(station.name, plan.baud, kNoParity, kEightBits, kTwoStopBits);
        }
        if (!opened) {
            station.openFailure = run.m_com.OpenFailureText();
            station.output->ShowMessage(MessageKind::Error,
                                        "cannot open the serial port " + station.name + ": " + station.openFailure);
            // Set before Report, which reads the exit code and openFailure. worstExit is
            // overwritten here, not compared.
            station.exitCode = station.worstExit = kExitPortFailed;
            ++station.failed;
            // No update took place, so the record shows no duration.
            record.ended = record.started;
            Report(station, plan, record);
            // Waits for the port to go away before trying the next board; otherwise the same port
            // would fail over and over.
            if (plan.followPresence && WaitWhilePresence(station, plan, true)) continue;
            break;
        }
        // A board that succeeded has left its boot loader for its application;
        // one that failed is still in it until it is pulled.
        if (board == 1) {
            // Told with the first board only, not repeated for each one.
            if (const std::string& advice = run.m_com.LatencyAdvice(); !advice.empty())
                station.output->ShowMessage(MessageKind::Warning, advice);
        }
        // exitCode still holds the previous board's result. Without this wait a failed board left
        // on the line would be updated again and counted as the next one. A followed port needs no
        // wait, as it has already gone and come back.
        if (board > 1 && station.exitCode != kExitOk && !plan.followPresence) {
            station.step = StationStep::AwaitingQuiet;
            while (!plan.stop->load() && run.BootLoaderAnswers(kQuietListenMs)) std::this_thread::sleep_for(kQuietPause);
            if (plan.stop->load()) {
                // No run follows to use the port just opened, so it is closed here.
                run.m_com.ClosePort();
                break;
            }
            // The wait for the old board is not part of this one's time: opened at 10:00:00 and
            // free at 10:00:40, the record starts at 10:00:40.
            record.started = std::chrono::system_clock::now();
        }
        station.step = StationStep::Updating;
        run.StartRun();
        run.WaitForRun();
        record.ended = std::chrono::system_clock::now();
        // Puts out an unfinished log line first, so the messages and the result line below come
        // after it.
        station.output->Flush();

        // The break below comes before any counting, so a board that never came changes no count
        // or exit code and gets no record.
        const SRunOutcome outcome = run.Outcome();
        // A station stopped while it waited for a board: no board was there.
        if (plan.boardAfterBoard && outcome.stopped && outcome.stage == RunStage::Link) break;
        // ResultText, ReasonText and Report read this code, so it is set before they are called.
        station.exitCode = outcome.succeeded ? kExitOk : outcome.refused ? kExitRefused : kExitRunFailed;
        // A later success does not hide an earlier failure: failed, then succeeded, still leaves
        // the failure's code. This needs the worse outcome to have the higher number.
        station.worstExit = std::max(station.worstExit, station.exitCode);
        ++(outcome.succeeded ? station.passed : station.failed);
        ExplainOutcome(station, plan);
        if (plan.boardAfterBoard) {
            // Gives "board 3: Succeed", or the result with its reason in brackets.
            std::string line = "board " + std::to_string(board) + ": " + ResultText(station);
            if (const std::string reason = ReasonText(station); !reason.empty()) line += " (" + reason + ")";
            station.output->ResultLine(line);
        }
        Report(station, plan, record);
        // Every later board would be refused alike, or the operator asked to end.
        if (outcome.refused || outcome.stopped) break;
        if (plan.followPresence) {
            // The next board is the port's next appearance.
            station.step = StationStep::AwaitingRemoval;
            // Without this wait the loop would find the port still present and update the same
            // board again.
            if (!WaitWhilePresence(station, plan, true)) break;
            // Skips the time-out check below: on a followed port, a board that does not answer
            // does not end the station.
            continue;
        }
        // On a port that stays, silence for the whole link time-out ends the loop instead of
        // starting the same wait again.
        if (outcome.linkTimedOut) break;
    }
    station.step = StationStep::Done;
}

}  // namespace vantix::cli
