#include "gui/station_view.h"

#include <cstdio>
#include <ctime>

#include "base/local_time.h"
#include "record/yield_text.h"

namespace vantix {

using station::BoardEnd;
using station::SPortStation;
using station::StationStep;

namespace {

std::string CrcText(uint32_t crc)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(crc));
    return text;
}

// The result of `record` is the one on show until the next board's run is under way.
bool ResultShown(const SPortStation& port, const STileRecord& record)
{
    if (!record.result) return false;
    if (port.board <= record.result->board) return true;
    return port.step != StationStep::Updating || port.run->Stage() < RunStage::Erase;
}

}  // namespace

STileView TileViewOf(const SPortStation& port, const STileRecord& record)
{
    STileView view;
    view.port = port.name;
    view.progress = record.progress;
    view.note = record.note;
    view.step = station::ActivityText(port, true);
    if (view.step.empty() && port.step == StationStep::Updating && record.progress.maximum) {
        view.step = "sending: " + std::to_string(record.progress.position) + " of " +
                    std::to_string(record.progress.maximum) + " packets";
    }
    if (port.stoppedAfterFailures)
        view.step = "stopped after " + std::to_string(port.failedInARow.load()) + " failed boards in a row";

    if (ResultShown(port, record)) {
        view.board = "board " + std::to_string(record.result->board);
        view.serial = record.resultSerial;
        const bool passed = record.result->result == "Succeed";
        view.result = passed ? "PASS" : "FAIL";
        view.reason = record.result->reason;
        view.tone = passed ? TileTone::Pass : TileTone::Fail;
    } else {
        if (const uint32_t board = port.board) view.board = "board " + std::to_string(board);
        view.serial = port.Serial();
    }
    // A port that failed is no board: its station has ended for a reason of its own.
    if (port.step == StationStep::Done && port.lastEnd == BoardEnd::PortFailed) {
        view.result = "Port failed";
        view.reason = station::ReasonText(port);
        view.tone = TileTone::Fail;
    }
    return view;
}

SStationCounts CountsOf(const std::vector<SPortStation*>& ports)
{
    SStationCounts counts;
    for (const SPortStation* port : ports) {
        counts.passed += port->passed;
        counts.failed += port->failed;
    }
    counts.boards = counts.passed + counts.failed;
    return counts;
}

std::string YieldOf(const SStationCounts& counts)
{
    if (!counts.boards) return record::YieldText(std::nullopt);
    return record::YieldText(uint64_t{counts.passed} * 1000 / counts.boards);
}

std::string ImageLine(const station::SLineSetup& setup, const SPinnedImage* pinned)
{
    if (pinned) {
        return setup.image + "  CRC " + CrcText(pinned->crc) + ", " + std::to_string(pinned->load.data.size()) +
               " bytes";
    }
    if (setup.crc) return setup.image + "  (held to CRC " + CrcText(*setup.crc) + "; pinned at START)";
    return setup.image + "  (pinned at START)";
}

std::string SetupLine(const station::SLineSetup& setup)
{
    std::string line = "target " + setup.target + ", " + std::to_string(setup.baud) + " baud, " +
                       std::to_string(setup.ports.size()) + (setup.ports.size() == 1 ? " port" : " ports") +
                       ", presence " + station::BoardPresenceName(setup.presence);
    if (setup.boards) line += ", " + std::to_string(setup.boards) + (setup.boards == 1 ? " board" : " boards") + " per port";
    if (setup.askSerials) line += ", serials asked";
    return line;
}

SOperatorField OperatorFieldOf(const SPortStation* turn)
{
    if (!turn) return {};
    if (turn->step == StationStep::AwaitingSerial)
        return {"Serial for " + turn->name + ", board " + std::to_string(turn->board), true};
    if (turn->step == StationStep::AwaitingArrival)
        return {"Board " + std::to_string(turn->board + 1) + " on " + turn->name + " in place? Enter or Next", true};
    return {};
}

std::string NoticeLine(const SStationNotice& notice)
{
    std::tm local{};
    LocalTime(std::chrono::system_clock::to_time_t(notice.when), local);
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d ", local.tm_hour, local.tm_min, local.tm_sec);
    return clock + notice.text;
}

std::string WindowRefusal(const station::SStationFile& file)
{
    const station::SLineSetup& setup = file.setup;
    if (setup.match) {
        return file.Path() + ": match: the window runs the ports a station file names (ports = ...); "
                           "a station of the ports that appear runs with vantix update";
    }
    if (setup.ports.empty()) return file.Path() + ": names no port (ports = COM3 COM4 ...)";
    if (setup.ports.size() > kMaxStationTiles) {
        return file.Path() + ": ports: " + std::to_string(setup.ports.size()) + " ports; the window shows at most " +
               std::to_string(kMaxStationTiles) + ": give the others a station file of their own";
    }
    // The window has no standard output: the records would be lost.
    if (setup.report && *setup.report == "-")
        return file.Path() + ": report: '-' is standard output, which the window does not have; name a file";
    return "";
}

station::SLineSetup WindowLineSetup(const station::SStationFile& file, const SSettings& windowSettings)
{
    station::SLineSetup setup = file.setup;
    if (!file.Gives("key")) setup.settings.fwKey = windowSettings.fwKey;
    if (!file.Gives("preamble")) setup.settings.linkPreamble = windowSettings.linkPreamble;
    return setup;
}

}  // namespace vantix
