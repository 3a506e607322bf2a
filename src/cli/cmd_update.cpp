// vantix update: one update run per device, the log on standard output as the
// log box shows it, message boxes on standard error.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/args.h"
#include "cli/cli_settings.h"
#include "cli/commands.h"
#include "cli/console_init.h"
#include "cli/port_text.h"
#include "cli/sim_target.h"
#include "cli/stream_status.h"
#include "cli/terminal_output.h"
#include "protocol/frame.h"
#include "protocol/update_run.h"

namespace vantix::cli {

namespace {

constexpr int32_t kBauds[] = {2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800};

// The line the boot loader speaks: 8 data bits, no parity, two stop bits
// (OpenPort's selectors).
constexpr int16_t kNoParity = 0;
constexpr int16_t kEightBits = 4;
constexpr int32_t kTwoStopBits = 2;

void PrintUpdateUsage(std::FILE* to)
{
    std::fprintf(to,
                 "usage: vantix update --com DEVICE [--com DEVICE ...] [OPTIONS] FILE\n"
                 "       vantix update --sim [OPTIONS] FILE\n"
                 "\n"
                 "Writes the firmware image FILE into the device behind each serial port, as the\n"
                 "UPDATA button does: load and check, link, erase, data, stop. The log goes to\n"
                 "standard output as the log box shows it; message boxes go to standard error\n"
                 "as 'error: TEXT' or 'warning: TEXT'. Ctrl-C, SIGTERM and SIGHUP stop the\n"
                 "run(s); a log reader that goes away does not: the run goes on to its end.\n"
                 "\n"
                 "Options:\n"
                 "  --com DEVICE    serial port (COM3, \\\\.\\COM12, /dev/ttyUSB0); repeat it to\n"
                 "                  update several devices at once: every line is then prefixed\n"
                 "                  with [DEVICE] and a summary table follows\n"
                 "  --sim           update the built-in simulated boot loader instead, and confirm\n"
                 "                  that it holds exactly the image's plain bytes (not on Windows)\n"
                 "  --baud N        2400 4800 9600 19200 38400 57600 115200 230400 460800\n"
                 "                  (default 115200)\n"
                 "  --port HEX      target-port bytes in hexadecimal, as in the PORT field (default\n"
                 "                  A1); the first names the target: A0 MCU boot loader, A1..AF MCU\n"
                 "                  application, Cx CPLD, Ex EEPROM (EDID), Fx flash (HTML)\n"
                 "  --admin         admin mode: the boot loader image (A0) may be named\n"
                 "  --no-debug      do not decode failing codes into the log\n"
                 "  --key HEX16     the firmware key (default from %s, else built in)\n"
                 "  --preamble HEX8 the link preamble (default from %s, else built in)\n"
                 "  --verbose       also show the console traces on standard error\n"
                 "  -h, --help      show this help\n"
                 "\n"
                 "Exit status: 0 succeeded; 1 the run failed after the port was opened; 2 usage\n"
                 "error; 3 the PORT text or the image was refused before any byte was sent;\n"
                 "4 the port could not be opened; 5 succeeded, but the output could not be\n"
                 "written in full (standard error then names the stream lost and the result).\n"
                 "With several devices, the worst of them.\n",
                 kEnvFwKey, kEnvLinkPreamble);
}

int UsageError(const std::string& message)
{
    std::fprintf(stderr, "vantix update: %s\n\n", message.c_str());
    PrintUpdateUsage(stderr);
    return kExitUsage;
}

struct SDevice {
    std::string name;
    std::unique_ptr<CTerminalOutput> output;
    std::unique_ptr<CUpdateRun> run;
    int exitCode = kExitOk;
};

const char* ResultText(int exitCode)
{
    switch (exitCode) {
    case kExitOk: return "Succeed";
    case kExitRefused: return "Refused";
    case kExitPortFailed: return "Port failed";
    default: return "Fail";
    }
}

// The results in one line, for the notice on standard error when standard
// output, and with it the result lines and the summary, was lost.
std::string ResultsText(const std::vector<SDevice>& devices, int worst)
{
    if (devices.size() == 1) return std::string("result of the update: ") + ResultText(worst);
    std::string text = "results of the updates:";
    for (const SDevice& d : devices) text.append(" ").append(d.name).append(" ").append(ResultText(d.exitCode)).append(",");
    text.pop_back();
    return text;
}

void PrintSummary(const std::vector<SDevice>& devices)
{
    size_t width = 6;
    for (const SDevice& d : devices) width = std::max(width, d.name.size());
    std::printf("\n%-*s  %-11s  %10s  %10s\n", static_cast<int>(width), "DEVICE", "RESULT", "TIME", "BYTES");
    for (const SDevice& d : devices) {
        const SRunOutcome outcome = d.run->Outcome();
        const bool ran = d.exitCode != kExitPortFailed;
        std::printf("%-*s  %-11s  %8.1f s  %10llu\n", static_cast<int>(width), d.name.c_str(), ResultText(d.exitCode),
                    ran ? outcome.elapsedMs / 1000.0 : 0.0, static_cast<unsigned long long>(outcome.bytesSent));
    }
    std::fflush(stdout);
}

}  // namespace

int RunUpdate(int argc, char** argv)
{
    // Half a written device is worse than a lost log line.
    SurviveLostReaders();
    CArgs args(argc, argv,
               {{"com", true}, {"sim", false}, {"baud", true}, {"port", true}, {"admin", false}, {"no-debug", false},
                {"key", true}, {"preamble", true}, {"verbose", false}, {"help", false}});
    if (!args.Error().empty()) return UsageError(args.Error());
    if (args.Has("help")) {
        PrintUpdateUsage(stdout);
        return FinishOutput("vantix update", kExitOk);
    }
    if (args.Positionals().size() != 1)
        return UsageError(args.Positionals().empty() ? "no image FILE given" : "only one image FILE may be given");
    std::vector<std::string> coms = args.Values("com");
    const bool sim = args.Has("sim");
    if (sim == !coms.empty()) return UsageError(sim ? "--sim and --com exclude each other" : "no --com DEVICE given");
    for (size_t i = 0; i < coms.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (coms[i] == coms[j]) return UsageError("--com " + coms[i] + " is given twice");

    int32_t baud = 115200;
    if (std::optional<std::string> text = args.Value("baud")) {
        char* end = nullptr;
        const long value = std::strtol(text->c_str(), &end, 10);
        if (text->empty() || *end || std::find(std::begin(kBauds), std::end(kBauds), value) == std::end(kBauds))
            return UsageError("--baud must be one of 2400 4800 9600 19200 38400 57600 115200 230400 460800");
        baud = static_cast<int32_t>(value);
    }

    SSettings settings;
    if (std::optional<SSettingsError> error = LoadSettings(args, settings)) {
        if (!error->fromEnvironment) return UsageError(error->message);
        std::fprintf(stderr, "vantix update: %s\n", error->message.c_str());
        return kExitUsage;
    }

    // A refused PORT text refuses every run alike: said once, no port opened.
    const std::string portText = args.Value("port").value_or("A1");
    {
        CTerminalOutput output(stdout, stderr, {});
        CUpdateRun probe(output, settings);
        probe.m_strPort = portText;
        probe.m_adminMode = args.Has("admin");
        uint8_t portBytes[kMaxLinkBytes] = {};
        if (ParsePortOption("vantix update", probe, portBytes) == 0)
            return FinishOutput("vantix update", kExitRefused, output.LogLoss(), output.MessageLoss());
    }

    std::unique_ptr<CSimTarget> simTarget;
    if (sim) {
        simTarget = std::make_unique<CSimTarget>(settings);
        std::string error;
        if (!simTarget->Start(&error)) {
            std::fprintf(stderr, "error: simulated device: %s\n", error.c_str());
            return kExitPortFailed;
        }
        coms.push_back(simTarget->DevicePath());
    }

    const bool several = coms.size() > 1;
    CatchInterrupts();
    std::vector<SDevice> devices;
    for (const std::string& name : coms) {
        SDevice device;
        device.name = name;
        CTerminalOutput::SOptions options;
        if (several) options.linePrefix.append("[").append(name).append("] ");
        options.showTraces = args.Has("verbose");
        options.progressBar = !several && IsTerminal(stderr);
        device.output = std::make_unique<CTerminalOutput>(stdout, stderr, options);
        device.run = std::make_unique<CUpdateRun>(*device.output, settings);
        CUpdateRun& run = *device.run;
        run.m_strPort = portText;
        run.m_strPath = args.Positionals().front();
        run.m_adminMode = args.Has("admin");
        run.m_debugMode = !args.Has("no-debug");
        devices.push_back(std::move(device));
    }
    for (SDevice& device : devices) {
        if (!device.run->m_com.OpenPort(device.name, baud, kNoParity, kEightBits, kTwoStopBits)) {
            device.output->ShowMessage(MessageKind::Error, "cannot open the serial port " + device.name + ": " +
                                                               device.run->m_com.OpenFailureText());
            device.exitCode = kExitPortFailed;
            continue;
        }
        device.run->StartRun();
    }

    // Ctrl-C is the STOP button, for every run at once.
    for (;;) {
        const bool active = std::any_of(devices.begin(), devices.end(),
                                        [](const SDevice& d) { return d.run->IsRunActive(); });
        if (!active) break;
        if (Interrupted())
            for (SDevice& d : devices) d.run->RequestStop();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    int worst = kExitOk;
    for (SDevice& device : devices) {
        device.run->WaitForRun();
        device.output->Flush();
        if (device.exitCode == kExitOk) {
            const SRunOutcome outcome = device.run->Outcome();
            device.exitCode = outcome.succeeded ? kExitOk : outcome.refused ? kExitRefused : kExitRunFailed;
        }
        worst = std::max(worst, device.exitCode);
    }
    if (simTarget && worst == kExitOk && !simTarget->ConfirmImage(*devices.front().run, stderr))
        worst = kExitRunFailed;
    if (several) PrintSummary(devices);

    SStreamLoss outSeen, errSeen;
    for (const SDevice& device : devices) {
        if (!outSeen.lost) outSeen = device.output->LogLoss();
        if (!errSeen.lost) errSeen = device.output->MessageLoss();
    }
    return FinishOutput("vantix update", worst, outSeen, errSeen, ResultsText(devices, worst));
}

}  // namespace vantix::cli
