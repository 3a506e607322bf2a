// vantix ports [--json]: the serial ports of this machine.

#include <cstdio>
#include <exception>

#include "cli/args.h"
#include "cli/commands.h"
#include "cli/option_tables.h"
#include "cli/port_table.h"
#include "cli/stream_status.h"

namespace vantix::cli {

using namespace station;

namespace {

void PrintPortsUsage(std::FILE* to)
{
    std::fprintf(to,
                 "usage: vantix ports [--json]\n"
                 "\n"
                 "Lists the serial ports of this machine.\n"
                 "  --json       one JSON array, one object per port\n"
                 "  -h, --help   show this help\n"
                 "\n"
                 "Exit status: 0 when the ports were listed (none included), 1 when they\n"
                 "could not be listed, 2 for a usage error, 5 when they were listed but the\n"
                 "list could not be written in full.\n");
}

}  // namespace

int RunPorts(int argc, char** argv)
{
    const CArgs args(argc, argv, PortsOptions());
    if (args.UnknownOption()) return UnknownNameError("vantix ports", args.Error());
    if (args.Has("help")) {
        PrintPortsUsage(stdout);
        return FinishOutput("vantix ports", kExitOk);
    }
    if (!args.Error().empty() || !args.Positionals().empty())
        return UsageErrorLine("vantix ports", args.Error().empty() ? "takes no arguments" : args.Error());
    try {
        const SPortTable table = PortTableOf(ListPorts());
        const std::string text = args.Has("json") ? FormatPortTableJson(table) : FormatPortTableText(table);
        std::fputs(text.c_str(), stdout);
        return FinishOutput("vantix ports", kExitOk);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "error: %s\n", error.what());
        return kExitPortsFailed;
    }
}

}  // namespace vantix::cli
