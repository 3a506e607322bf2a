#include "cli/update_plan.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "base/bauds.h"
#include "base/hex.h"
#include "base/whole_number.h"
#include "cli/cli_settings.h"
#include "cli/commands.h"
#include "cli/port_text.h"
#include "cli/sim_target.h"
#include "protocol/reset_sequence.h"
#include "station/file_identity.h"
#include "station/port_watch.h"
#include "station/station_file.h"

namespace vantix::cli {

using namespace station;

namespace {

int UsageError(const std::string& message) { return UsageErrorLine("vantix update", message); }

// A standard stream that writes into `path` (the shell's `2>> fw.bin`) is
// refused before anything is written: not even the refusal lands in the
// file. It goes to the other stream, unless that is the file too; the exit
// status says it in any case.
StepEnd RefuseStreamsInto(const std::string& path, const std::string& what, const char* consequence)
{
    const bool outInto = StreamIsFile(stdout, path), errInto = StreamIsFile(stderr, path);
    if (!outInto && !errInto) return std::nullopt;
    if (std::FILE* to = !errInto ? stderr : !outInto ? stdout : nullptr) {
        std::fprintf(to, "vantix update: %s goes to %s %s itself: %s\n", errInto ? "standard error" : "standard output",
                     what.c_str(), path.c_str(), consequence);
    }
    return kExitUsage;
}

}  // namespace

StepEnd RefuseStreamsIntoImage(const std::string& image)
{
    return RefuseStreamsInto(image, "the image", "the log would be sent as firmware");
}

namespace {

// "--port takes target-port bytes (as A1), and the device goes to --com",
// with the option as it was typed.
std::string DeviceInTargetText(const CArgs& args)
{
    return args.Spelling("target") + " takes target-port bytes (as A1), and the device goes to --com";
}

// A whole number from `low` to `high` given to an option: digits alone, as
// a station file takes them (" 5" and "+5" are refused, not read as 5).
std::optional<long> WholeOption(const std::string& text, long low, long high)
{
    const std::optional<uint64_t> value =
        ParseWholeNumber(text, static_cast<uint64_t>(low), static_cast<uint64_t>(high));
    if (!value) return std::nullopt;
    return static_cast<long>(*value);
}

// --station FILE: the station file's set-up, over which the options go.
StepEnd ParseStationFile(const CArgs& args, SUpdatePlan& plan)
{
    plan.stationFile = args.Value("station");
    if (!plan.stationFile) {
        if (args.Positionals().size() != 1)
            return UsageError(args.Positionals().empty() ? "no image FILE given" : "only one image FILE may be given");
        plan.setup.image = args.Positionals().front();
        // One board per port unless --repeat or --watch makes a station of it.
        plan.setup.boardAfterBoard = false;
        return std::nullopt;
    }
    if (!args.Positionals().empty()) return UsageError("the station file names the image: give no image FILE with --station");
    if (args.Has("sim")) return UsageError("--station runs a line of boards: the built-in simulated device is a single board");
    std::string error;
    const std::optional<SStationFile> file = ReadStationFile(*plan.stationFile, &error);
    if (!file) {
        std::fprintf(stderr, "vantix update: %s\n", error.c_str());
        return kExitUsage;
    }
    if (StepEnd end = RefuseStreamsIntoImage(file->setup.image)) return end;
    if (StepEnd end = RefuseStreamsInto(file->Path(), "the station file", "the log would be written into it")) return end;
    plan.setup = file->setup;
    if (file->Gives("baud")) plan.fileBaud = file->setup.baud;
    if (file->Gives("key")) plan.fileKey = file->setup.settings.fwKey;
    if (file->Gives("preamble")) plan.filePreamble = file->setup.settings.linkPreamble;
    if (file->setup.match) plan.matchText = PortMatchText(*file->setup.match);
    return std::nullopt;
}

// --com, --sim, --watch and --match: which ports.
StepEnd ParseDevices(const CArgs& args, SUpdatePlan& plan)
{
    SLineSetup& setup = plan.setup;
    if (args.Has("com")) setup.ports = args.Values("com");
    plan.sim = args.Has("sim");
    if (args.Has("watch")) setup.watch = true;
    if (plan.sim && args.Has("com")) return UsageError("--sim and --com exclude each other");
    if (args.Has("watch") && plan.sim) return UsageError("--watch and --sim exclude each other");
    if (args.Has("watch") && args.Has("repeat")) return UsageError("--watch and --repeat exclude each other");
    if (args.Has("match") && !setup.watch) return UsageError("--match needs --watch");
    if (std::optional<std::string> text = args.Value("match")) {
        std::string error;
        if (!(setup.match = ParsePortMatch(*text, &error))) return UsageError("--match " + error);
        plan.matchText = *text;
    }
    // Ports named on the command line replace the file's match as well.
    if (args.Has("com") && !args.Has("watch") && plan.stationFile) {
        setup.watch = false;
        setup.match.reset();
    }
    if (plan.sim && !CSimTarget::Available())
        return UsageError("--sim is not available on this system; run 'vantix sim' on Linux or macOS and update through its port");
    if (!plan.sim && !setup.watch && setup.ports.empty()) {
        const char* fromEnvironment = std::getenv(kEnvCom);
        if (!fromEnvironment || !*fromEnvironment) {
            // The device given where the target bytes go.
            const std::string target = args.Value("target").value_or("");
            if (LooksLikeSerialDevice(target)) return UsageError(DeviceInTargetText(args) + ": --com " + target);
            return UsageError(plan.stationFile ? "the station file names no ports, and no --com DEVICE is given (nor " +
                                                     std::string(kEnvCom) + ")"
                                               : "no --com DEVICE given (nor " + std::string(kEnvCom) + ")");
        }
        setup.ports.push_back(fromEnvironment);
    }
    for (size_t i = 0; i < setup.ports.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (setup.ports[i] == setup.ports[j]) return UsageError("--com " + setup.ports[i] + " is given twice");
    return std::nullopt;
}

// --baud, --repeat, --presence, --link-timeout, --erase-timeout and the station's keys: how each port is served.
StepEnd ParseStation(const CArgs& args, SUpdatePlan& plan)
{
    SLineSetup& setup = plan.setup;
    std::optional<std::string> baudText = args.Value("baud");
    const char* baudEnvironment = std::getenv(kEnvBaud);
    if (!baudText && !plan.fileBaud && baudEnvironment && *baudEnvironment) baudText = baudEnvironment;
    if (baudText) {
        const std::optional<long> value = WholeOption(*baudText, 1, INT32_MAX);
        if (!value || !IsBaudRate(static_cast<int32_t>(*value)))
            return UsageError(std::string(args.Has("baud") ? "--baud" : kEnvBaud) + " must be one of " + BaudRatesText());
        setup.baud = static_cast<int32_t>(*value);
    }
    if (args.Has("repeat")) {
        if (plan.sim) return UsageError("--repeat needs --com: the built-in simulated device is a single board");
        const std::string count = *args.Value("repeat");
        const std::optional<long> boards = count.empty() ? 0L : WholeOption(count, 1, 1000000);
        if (!boards) return UsageError("--repeat takes a number of boards from 1 to 1000000, or none to go on until stopped");
        setup.boardAfterBoard = true;
        setup.boards = static_cast<uint32_t>(*boards);
    }
    if (setup.watch) setup.presence = BoardPresence::Port;
    if (std::optional<std::string> text = args.Value("presence")) {
        const std::optional<BoardPresence> presence = ParseBoardPresence(*text);
        if (!presence) return UsageError("--presence takes link, port, dsr, cts, dcd, ri or operator");
        if (setup.watch && *presence != BoardPresence::Port)
            return UsageError("--watch follows the port: a board comes with its port and leaves with it");
        if (!setup.boardAfterBoard && !setup.watch) return UsageError("--presence needs --repeat");
        setup.presence = *presence;
    }
    if (std::optional<std::string> text = args.Value("link-timeout")) {
        const std::optional<long> seconds = WholeOption(*text, 0, 86400);
        if (!seconds) return UsageError("--link-timeout must be a whole number of seconds from 0 to 86400");
        setup.linkTimeoutS = *seconds;
    }
    if (std::optional<std::string> text = args.Value("erase-timeout")) {
        const std::optional<long> seconds = WholeOption(*text, 0, 86400);
        if (!seconds) return UsageError("--erase-timeout must be a whole number of seconds from 0 to 86400");
        setup.eraseTimeoutS = *seconds;
    }
    const bool station = setup.boardAfterBoard || setup.watch;
    if (std::optional<std::string> text = args.Value("stop-after-failures")) {
        const std::optional<long> count = WholeOption(*text, 0, 1000000);
        if (!count) return UsageError("--stop-after-failures takes a number of failed boards in a row from 0 (never) to 1000000");
        setup.stopAfterFailures = static_cast<uint32_t>(*count);
    }
    if (std::optional<std::string> text = args.Value("serials")) {
        if (*text != "none" && *text != "ask") return UsageError("--serials takes none or ask");
        setup.askSerials = *text == "ask";
    }
    if (std::optional<std::string> text = args.Value("log-dir")) {
        if (text->empty()) return UsageError("--log-dir needs a folder");
        setup.logDir = *text;
    }
    if (std::optional<std::string> text = args.Value("station-id")) {
        if (text->empty()) return UsageError("--station-id needs a name");
        setup.stationId = *text;
    }
    if (std::optional<std::string> text = args.Value("crc")) {
        uint8_t bytes[4];
        if (!ParseHexBytes(*text, bytes, sizeof bytes)) return UsageError("--crc takes the image CRC as the log shows it: 8 hexadecimal digits");
        setup.crc = uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
    }
    if (!station && (setup.stopAfterFailures || setup.askSerials))
        return UsageError(std::string(setup.askSerials ? "--serials" : "--stop-after-failures") + " needs --repeat");
    return std::nullopt;
}

// The run's choices, the settings, the report and the output's manner.
StepEnd ParseChoices(const CArgs& args, SUpdatePlan& plan)
{
    SLineSetup& setup = plan.setup;
    if (std::optional<std::string> text = args.Value("reset")) {
        std::string error;
        std::optional<SResetSequence> parsed = ParseResetSequence(*text, &error);
        if (!parsed) return UsageError("--reset: " + error);
        setup.reset = std::move(*parsed);
    }
    // Defaults, the environment, what the station file sets, the options.
    setup.settings = SSettings{};
    if (std::optional<SSettingsError> error = LoadSettings(args, setup.settings, [&](SSettings& settings) {
            if (plan.fileKey) settings.fwKey = *plan.fileKey;
            if (plan.filePreamble) settings.linkPreamble = *plan.filePreamble;
        })) {
        if (!error->fromEnvironment) return UsageError(error->message);
        std::fprintf(stderr, "vantix update: %s\n", error->message.c_str());
        return kExitUsage;
    }
    if (std::optional<std::string> target = args.Value("target")) setup.target = *target;
    setup.adminMode = args.Has("admin");
    setup.debugMode = !args.Has("no-debug");
    if (std::optional<std::string> report = args.Value("report")) {
        if (report->empty()) return UsageError("--report needs a FILE, or - for standard output");
        setup.report = *report;
    }
    plan.deviceInTarget = DeviceInTargetText(args);
    plan.quiet = args.Has("quiet");
    plan.verbose = args.Has("verbose");
    return std::nullopt;
}

}  // namespace

StepEnd ParseUpdatePlan(const CArgs& args, SUpdatePlan& plan)
{
    if (StepEnd end = ParseStationFile(args, plan)) return end;
    if (StepEnd end = ParseDevices(args, plan)) return end;
    if (StepEnd end = ParseStation(args, plan)) return end;
    return ParseChoices(args, plan);
}

}  // namespace vantix::cli
