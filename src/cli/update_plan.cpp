#include "cli/update_plan.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/whole_number.h"
#include "cli/cli_settings.h"
#include "cli/commands.h"
#include "cli/port_text.h"
#include "cli/sim_target.h"
#include "station/file_identity.h"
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

// --station FILE: the station file's set-up, over which the options go;
// `fileKeys`, the keys it gives, which the environment then does not.
StepEnd ParseStationFile(const CArgs& args, SUpdatePlan& plan, std::vector<std::string>& fileKeys)
{
    const std::optional<std::string> path = args.Value("station");
    if (!path) {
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
    std::optional<SStationFile> file = ReadStationFile(*path, &error);
    if (!file) {
        std::fprintf(stderr, "vantix update: %s\n", error.c_str());
        return kExitUsage;
    }
    if (StepEnd end = RefuseStreamsIntoImage(file->setup.image)) return end;
    if (StepEnd end = RefuseStreamsInto(file->Path(), "the station file", "the log would be written into it")) return end;
    plan.setup = std::move(file->setup);
    fileKeys = std::move(file->keys);
    return std::nullopt;
}

// --com, --sim and --watch: which ports.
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
    // Ports named on the command line replace the file's match as well.
    if (args.Has("com") && !args.Has("watch") && setup.stationFile) {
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
            return UsageError(setup.stationFile ? "the station file names no ports, and no --com DEVICE is given (nor " +
                                                      std::string(kEnvCom) + ")"
                                                : "no --com DEVICE given (nor " + std::string(kEnvCom) + ")");
        }
        setup.ports.push_back(fromEnvironment);
    }
    for (size_t i = 0; i < setup.ports.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (setup.ports[i] == setup.ports[j]) return UsageError("--com " + setup.ports[i] + " is given twice");
    // A watched port brings its board and takes it away.
    if (setup.watch) setup.presence = BoardPresence::Port;
    return std::nullopt;
}

// --repeat [N]: a station of N boards on each port, or until stopped.
StepEnd ParseRepeat(const CArgs& args, SUpdatePlan& plan)
{
    if (!args.Has("repeat")) return std::nullopt;
    if (plan.sim) return UsageError("--repeat needs --com: the built-in simulated device is a single board");
    // None is until stopped; 0 is refused, which might be read as no repeat.
    const std::string count = *args.Value("repeat");
    const std::optional<uint32_t> boards = count.empty() ? 0u : ParseWholeNumber<uint32_t>(count, 1, 1000000);
    if (!boards) return UsageError("--repeat takes a number of boards from 1 to 1000000, or none to go on until stopped");
    plan.setup.boardAfterBoard = true;
    plan.setup.boards = *boards;
    return std::nullopt;
}

// The settings of the table: the environment's where neither the station
// file nor an option gives one, then the options.
StepEnd TakeSettings(const CArgs& args, SUpdatePlan& plan, const std::vector<std::string>& fileKeys)
{
    const auto givenAbove = [&](const SLineSetting& setting) {
        return (setting.option && args.Has(setting.option)) ||
               std::find(fileKeys.begin(), fileKeys.end(), setting.key) != fileKeys.end();
    };
    if (std::optional<std::string> error = ApplyEnvironment(plan.setup, givenAbove)) {
        std::fprintf(stderr, "vantix update: %s\n", error->c_str());
        return kExitUsage;
    }
    for (const SLineSetting& setting : LineSettings()) {
        const std::optional<std::string> value = setting.option ? args.Value(setting.option) : std::nullopt;
        if (!value) continue;
        if (const std::string why = setting.take(*value, plan.setup, "."); !why.empty())
            return UsageError(SettingRefusal(setting, SettingSource::Option, why));
    }
    return std::nullopt;
}

// What an option may be given with: a board's presence and its serial
// number belong to a station.
StepEnd CheckStation(const CArgs& args, const SUpdatePlan& plan)
{
    const SLineSetup& setup = plan.setup;
    const bool station = setup.boardAfterBoard || setup.watch;
    if (args.Has("presence")) {
        if (setup.watch && setup.presence != BoardPresence::Port)
            return UsageError("--watch follows the port: a board comes with its port and leaves with it");
        if (!station) return UsageError("--presence needs --repeat");
    }
    if (!station && (setup.stopAfterFailures || setup.askSerials))
        return UsageError(std::string(setup.askSerials ? "--serials" : "--stop-after-failures") + " needs --repeat");
    return std::nullopt;
}

// The run's flags and the output's manner.
void TakeChoices(const CArgs& args, SUpdatePlan& plan)
{
    plan.setup.adminMode = args.Has("admin");
    plan.setup.debugMode = !args.Has("no-debug");
    plan.deviceInTarget = DeviceInTargetText(args);
    plan.quiet = args.Has("quiet");
    plan.verbose = args.Has("verbose");
}

}  // namespace

StepEnd ParseUpdatePlan(const CArgs& args, SUpdatePlan& plan)
{
    std::vector<std::string> fileKeys;
    if (StepEnd end = ParseStationFile(args, plan, fileKeys)) return end;
    if (StepEnd end = ParseDevices(args, plan)) return end;
    if (StepEnd end = ParseRepeat(args, plan)) return end;
    if (StepEnd end = TakeSettings(args, plan, fileKeys)) return end;
    if (StepEnd end = CheckStation(args, plan)) return end;
    TakeChoices(args, plan);
    return std::nullopt;
}

}  // namespace vantix::cli
