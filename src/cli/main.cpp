// vantix: the command-line front end of the firmware updater.

#include <cstdio>
#include <cstring>

#include "cli/commands.h"
#include "cli/console_init.h"
#include "cli/stream_status.h"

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
};

void PrintUsage(std::FILE* to)
{
    std::fprintf(to,
                 "usage: vantix COMMAND [OPTIONS]\n"
                 "\n"
                 "Commands:\n");
    for (const SCommand& c : kCommands) std::fprintf(to, "  %-8s %s\n", c.name, c.summary);
    std::fprintf(to,
                 "\nRun 'vantix COMMAND --help' for the options of a command.\n"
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
    vantix::cli::InitConsole(argc, argv);
    if (argc < 2) {
        PrintUsage(stderr);
        return vantix::cli::kExitUsage;
    }
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "help")) {
        PrintUsage(stdout);
        return vantix::cli::FinishOutput("vantix", vantix::cli::kExitOk);
    }
    for (const SCommand& c : kCommands)
        if (!std::strcmp(argv[1], c.name)) return c.run(argc - 2, argv + 2);
    std::fprintf(stderr, "vantix: unknown command '%s'\n\n", argv[1]);
    PrintUsage(stderr);
    return vantix::cli::kExitUsage;
}
