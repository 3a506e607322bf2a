// vantix check: load and check a firmware image exactly as an update would,
// without opening a port.

#include <cstdio>
#include <string>

#include "cli/args.h"
#include "cli/cli_settings.h"
#include "cli/commands.h"
#include "cli/port_text.h"
#include "cli/refusal_text.h"
#include "cli/stream_status.h"
#include "cli/terminal_output.h"
#include "protocol/frame.h"
#include "protocol/update_run.h"

namespace vantix::cli {

namespace {

void PrintCheckUsage(std::FILE* to)
{
    std::fprintf(to,
                 "usage: vantix check [-t HEX] [--admin] [--key HEX16] FILE\n"
                 "\n"
                 "Loads FILE and checks it against the target that the target-port bytes name,\n"
                 "as an update run would before it sends anything. The log goes to standard\n"
                 "output; refusals to standard error as 'error: TEXT', warnings as 'warning: TEXT'.\n"
                 "\n"
                 "FILE is a raw binary image, or Intel HEX (.hex .ihx .ihex) or S-records (.s19\n"
                 ".s28 .s37 .srec .mot .s), converted first to the flat image that is sent: from\n"
                 "the lowest address to the highest, gaps filled with 0xFF. A file of any other\n"
                 "name is taken as HEX or S-records only when it parses as such in whole.\n"
                 "\n"
                 "Options:\n"
                 "  -t, --target HEX  target-port bytes in hexadecimal (default A1). The first\n"
                 "                byte names the target: A0 an MCU boot loader image, A1..AF\n"
                 "                an MCU application, Cx a CPLD, Ex an EEPROM (EDID block),\n"
                 "                Fx a flash (HTML bundle). --port is another name for it.\n"
                 "  --admin       admin mode: the boot loader image (A0) may be named\n"
                 "  --key HEX16   the firmware key, 16 hexadecimal digits (default from\n"
                 "                %s, else the built-in key); it must match the\n"
                 "                boot loader's\n"
                 "  -h, --help    show this help\n"
                 "\n"
                 "Exit status: 0 the image passes, 2 usage error, 3 the target bytes or the\n"
                 "image are refused, 5 the image passes but the output could not be written in full.\n",
                 kEnvFwKey);
}

int UsageError(const std::string& message)
{
    std::fprintf(stderr, "vantix check: %s\n\n", message.c_str());
    PrintCheckUsage(stderr);
    return kExitUsage;
}

}  // namespace

int RunCheck(int argc, char** argv)
{
    CArgs args(argc, argv,
               {{"target", true, 't'}, {"port", true, 0, "target"}, {"admin", false}, {"key", true}, {"help", false}});
    if (args.UnknownOption()) return UnknownNameError("vantix check", args.Error());
    if (!args.Error().empty()) return UsageError(args.Error());
    if (args.Has("help")) {
        PrintCheckUsage(stdout);
        return FinishOutput("vantix check", kExitOk);
    }
    if (args.Positionals().size() != 1)
        return UsageError(args.Positionals().empty() ? "no image FILE given" : "only one image FILE may be given");

    SSettings settings;
    if (std::optional<SSettingsError> error = LoadSettings(args, settings)) {
        if (!error->fromEnvironment) return UsageError(error->message);
        std::fprintf(stderr, "vantix check: %s\n", error->message.c_str());
        return kExitUsage;
    }

    CTerminalOutput output(stdout, stderr, {});
    CUpdateRun run(output, settings);
    run.m_adminMode = args.Has("admin");
    run.m_strPort = args.Value("target").value_or("A1");
    run.m_strPath = args.Positionals().front();

    uint8_t portBytes[kMaxLinkBytes] = {};
    if (ParsePortOption("vantix check", run, portBytes) == 0)
        return FinishOutput("vantix check", kExitRefused, output.LogLoss(), output.MessageLoss());
    run.m_portByte = portBytes[0];
    const bool passed = run.LoadFirmware(run.m_portByte);
    if (const std::string note = passed ? "" : ImageRefusalNote(run.m_strPath, run.m_portByte); !note.empty())
        output.ShowMessage(MessageKind::Info, note);
    output.Flush();
    return FinishOutput("vantix check", passed ? kExitOk : kExitRefused, output.LogLoss(), output.MessageLoss());
}

}  // namespace vantix::cli
