// vantix: the command-line front end of the firmware updater.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/commands.h"
#include "cli/console_init.h"
#include "cli/stream_status.h"
#include "vantix_version.h"

namespace {

struct SCommand {
    const char* name;
    int (*run)(int, char**);
    const char* summary;
};

const SCommand kCommands[] = {
    {"check", vantix::cli::RunCheck, "load and check a firmware image as an update would"},
    {"update", vantix::cli::RunUpdate, "write a firmware image into one or more devices"},
    {"ports", vantix::cli::RunPorts, "list the serial ports of this machine"},
    {"sim", vantix::cli::RunSim, "run a simulated boot loader on a pseudo-terminal or serial port"},
    {"report", vantix::cli::RunReport, "sum up station reports: yield, update times, failures by reason"},
};

// Help that was asked for goes to standard output, but a missing command sends the same text to
// standard error with kExitUsage.
void PrintUsage(std::FILE* to)
{
    std::fprintf(to,
                 "usage: vantix COMMAND [OPTIONS]\n"
                 "\n"
                 "Commands:\n");
    for (const SCommand& c : kCommands) std::fprintf(to, "  %-8s %s\n", c.name, c.summary);
    std::fprintf(to,
                 "\nRun 'vantix COMMAND --help' for the options of a command; 'vantix --version'\n"
                 "tells the version.\n"
                 "Every command exits with 5 when its work succeeded but its output could not\n"
                 "be written in full.\n");
}

}  // namespace

int main(int argc, char** argv)
{
    if (!vantix::cli::ReserveStandardStreams()) {
        std::fprintf(stderr, "vantix: no null device for a closed standard stream\n");
        return vantix::cli::kExitRunFailed;
    }
    // May replace both argc and argv, so no argument may be looked at before this call.
    vantix::cli::InitConsole(argc, argv);
    if (argc < 2) {
        PrintUsage(stderr);
        return vantix::cli::kExitUsage;
    }
    if (!std::strcmp(argv[1], "--version") || !std::strcmp(argv[1], "-V")) {
        std::printf("vantix %s (%s build, %s, %s)\n", VANTIX_VERSION, VANTIX_BUILD, VANTIX_COMPILER, VANTIX_PLATFORM);
        return vantix::cli::FinishOutput("vantix", vantix::cli::kExitOk);
    }
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "help")) {
        PrintUsage(stdout);
        return vantix::cli::FinishOutput("vantix", vantix::cli::kExitOk);
    }
    // The name must match exactly, including case. The command sees neither the program name nor
    // its own: for "vantix check a.bin" it gets argc 1 and argv[0] "a.bin".
    for (const SCommand& c : kCommands)
        if (!std::strcmp(argv[1], c.name)) return c.run(argc - 2, argv + 2);
    std::vector<std::string> names;
    for (const SCommand& c : kCommands) names.emplace_back(c.name);
    // Reached only when no command matched. The leading dash alone picks the wording: "-x" is
    // called an option, "chek" a command.
    std::string error = std::string(argv[1]).starts_with("-") ? "unknown option '" + std::string(argv[1]) + "'"
                                                                 : "unknown command '" + std::string(argv[1]) + "'";
    // An empty result means no suggestion, and the message stays as it is.
    if (const std::string near = vantix::cli::NearestName(argv[1], names); !near.empty())
        error += " (did you mean '" + near + "'?)";
    return vantix::cli::UnknownNameError("vantix", error);
}
