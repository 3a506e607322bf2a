// vantix update: one update run per device, the log on standard output as the
// log box shows it, message boxes on standard error.

#include <algorithm>
#include <chrono>
#include <ctime>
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
#include "cli/refusal_text.h"
#include "cli/sim_target.h"
#include "cli/stream_status.h"
#include "cli/terminal_output.h"
#include "protocol/clock.h"
#include "protocol/frame.h"
#include "protocol/reset_sequence.h"
#include "protocol/update_run.h"

namespace vantix::cli {

namespace {

constexpr int32_t kBauds[] = {2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800};

// The line the boot loader speaks: 8 data bits, no parity, two stop bits
// (OpenPort's selectors).
constexpr int16_t kNoParity = 0;
constexpr int16_t kEightBits = 4;
constexpr int32_t kTwoStopBits = 2;

// The link's time-out when none is given: long enough for a device that is
// put into its boot loader by hand.
constexpr long kDefaultLinkTimeoutS = 30;
// On a terminal, a link without an answer is mentioned after this long.
constexpr uint32_t kStillWaitingMs = 5000;
// On a terminal, a packet without an answer for this long shows as a stall.
constexpr uint32_t kStallShownMs = 2000;

void PrintResetHelp(std::FILE* to)
{
    std::fprintf(to, "Reset sequences (--reset):\n");
    for (const SNamedResetSequence& named : NamedResetSequences()) {
        std::fprintf(to, "  %-10s  %s\n", named.name, named.wiring);
        if (*named.steps) std::fprintf(to, "  %-10s  %s\n", "", named.steps);
    }
    std::fprintf(to,
                 "  or steps separated by commas, without blanks: dtr=1 or rts=1 asserts the\n"
                 "  line (its pin goes low on the usual adapters), dtr=0 or rts=0 releases it,\n"
                 "  wait=MS pauses for 0 to %u ms, and link stands for the link: the steps\n"
                 "  after it are carried out once the boot loader has answered the link.\n"
                 "  The steps before the link start once the image has passed its checks. A\n"
                 "  port that cannot drive the lines (a pseudo-terminal) gets a warning, and\n"
                 "  the link goes on without the reset.\n",
                 kMaxResetWaitMs);
}

void PrintUpdateUsage(std::FILE* to)
{
    std::fprintf(to,
                 "usage: vantix update -c DEVICE [-c DEVICE ...] [OPTIONS] FILE\n"
                 "       vantix update --sim [OPTIONS] FILE\n"
                 "\n"
                 "Writes the firmware image FILE into the device behind each serial port: load\n"
                 "and check, link, erase, data, stop. The log goes to standard output; errors\n"
                 "and warnings go to standard error as 'error: TEXT' or 'warning: TEXT'.\n"
                 "Ctrl-C, SIGTERM and SIGHUP stop the run(s); a log reader that goes away does\n"
                 "not: the run goes on to its end.\n"
                 "\n"
                 "Options:\n"
                 "  -c, --com DEVICE    serial port (COM3, \\\\.\\COM12, /dev/ttyUSB0; default from\n"
                 "                      %s); repeat it to update several devices at once:\n"
                 "                      every line is then prefixed with [DEVICE] and a summary\n"
                 "                      follows\n"
                 "  --sim               update the built-in simulated boot loader instead, and\n"
                 "                      confirm that it holds exactly the image's plain bytes\n"
                 "                      (not on Windows)\n"
                 "  -b, --baud N        2400 4800 9600 19200 38400 57600 115200 230400 460800\n"
                 "                      (default from %s, else 115200)\n"
                 "  -t, --target HEX    target-port bytes in hexadecimal (default A1); the first\n"
                 "                      names the target: A0 MCU boot loader, A1..AF MCU\n"
                 "                      application, Cx CPLD, Ex EEPROM (EDID), Fx flash (HTML);\n"
                 "                      --port is another name for it\n"
                 "  --link-timeout S    give up when the boot loader has not answered the link\n"
                 "                      within S seconds (default %ld; 0 waits for ever)\n"
                 "  --reset SEQUENCE    drive the adapter's DTR and RTS lines to bring the device\n"
                 "                      into its boot loader: a named sequence or steps (below;\n"
                 "                      default none)\n"
                 "  --admin             admin mode: the boot loader image (A0) may be named\n"
                 "  --no-debug          do not decode failing codes into the log\n"
                 "  --key HEX16         the firmware key (default from %s,\n"
                 "                      else built in)\n"
                 "  --preamble HEX8     the link preamble (default from %s,\n"
                 "                      else built in)\n"
                 "  -q, --quiet         only the result lines and errors\n"
                 "  -v, --verbose       on standard error, a time-stamped trace of every byte\n"
                 "                      sent (>) and received (<), and the console traces\n"
                 "  -h, --help          show this help\n"
                 "\n",
                 kEnvCom, kEnvBaud, kDefaultLinkTimeoutS, kEnvFwKey, kEnvLinkPreamble);
    PrintResetHelp(to);
    std::fprintf(to,
                 "\n"
                 "Exit status: 0 succeeded; 1 the run failed after the port was opened (the link\n"
                 "timed out, the device refused, the run was stopped); 2 usage error; 3 the\n"
                 "target bytes or the image were refused before any byte was sent; 4 the port\n"
                 "could not be opened; 5 succeeded, but the output could not be written in full\n"
                 "(standard error then names the stream lost and the result). With several\n"
                 "devices, the worst of them.\n");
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
    bool toldWaiting = false;  // the still-waiting notice was given
    std::string openFailure;   // why the port did not open
};

const char* ResultText(const SDevice& device)
{
    switch (device.exitCode) {
    case kExitOk: return "Succeed";
    case kExitRefused: return "Refused";
    case kExitPortFailed: return "Port failed";
    default: return device.run->Outcome().stopped ? "Stopped" : "Fail";
    }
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

// What a device's progress row says besides the bar: a stall, and with
// several devices, the step each one is at or how it ended.
std::string ActivityText(const SDevice& device, bool several)
{
    CUpdateRun& run = *device.run;
    if (!run.IsRunActive()) {
        if (!several) return "";
        if (device.exitCode == kExitPortFailed) return "port failed";
        const SRunOutcome outcome = run.Outcome();
        return outcome.succeeded ? "succeeded" : outcome.stopped ? "stopped" : outcome.refused ? "refused" : "failed";
    }
    const RunStage stage = run.m_stage;
    const uint32_t packetTry = run.m_packetTry;
    if (packetTry && stage >= RunStage::Erase) {
        const uint32_t waitedMs = TickCountMs() - run.m_packetSentMs;
        if (waitedMs >= kStallShownMs) {
            return "waiting for an answer since " + ClockText(waitedMs) + ", try " + std::to_string(packetTry) +
                   " of " + std::to_string(kPacketTries);
        }
    }
    if (!several) return "";
    switch (stage) {
    case RunStage::Idle: return run.m_running ? "loading the image" : "finishing";
    case RunStage::Loading: return "loading the image";
    case RunStage::Link: return "waiting for the boot loader to answer the link";
    case RunStage::Erase: return "erasing";
    case RunStage::Data: return "";  // the bar
    case RunStage::Stop: return "finishing";
    }
    return "";
}

// "12:03:04.125 > 01 A1 01 A1": a time stamp, the direction, the bytes in hexadecimal.
std::string WireText(bool sent, const uint8_t* bytes, size_t count)
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    LocalTime(seconds, local);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d %c", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(ms), sent ? '>' : '<');
    std::string text = stamp;
    for (size_t i = 0; i < count; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
        text += hex;
    }
    return text;
}

// The failing step as the operator knows it: "erase", "data packet 3".
std::string StepText(const SRunOutcome& outcome)
{
    std::string step = RunStageName(outcome.stage);
    if (outcome.stage == RunStage::Data && outcome.failedPacket) step += " packet " + std::to_string(outcome.failedPacket);
    return step;
}

std::string CodeText(const SRunOutcome& outcome, uint8_t portByte)
{
    char code[8];
    std::snprintf(code, sizeof code, "%02X", outcome.failure.code);
    return std::string("code ") + code + ", " + AckCodeMeaning(outcome.failure.code, portByte);
}

// Why a device's update did not succeed, in a few words for the summary.
std::string ReasonText(const SDevice& device)
{
    if (device.exitCode == kExitOk) return "";
    if (device.exitCode == kExitPortFailed) return device.openFailure;
    if (device.exitCode == kExitRefused) return "target bytes or image refused";
    const SRunOutcome outcome = device.run->Outcome();
    if (outcome.linkTimedOut) return "no answer to the link";
    if (outcome.stopped) return "stopped in the " + StepText(outcome);
    switch (outcome.failure.source) {
    case AckSource::Device: return StepText(outcome) + ": " + CodeText(outcome, device.run->m_portByte);
    case AckSource::Damaged: return StepText(outcome) + ": damaged answer";
    case AckSource::PortLost: return StepText(outcome) + ": port gone";
    default: return StepText(outcome) + ": no answer";
    }
}

// After a failed run, standard error says in words what went wrong, and
// after a stop what the device may now hold.
void ExplainOutcome(SDevice& device)
{
    const SRunOutcome outcome = device.run->Outcome();
    // A refused image (the target bytes were taken): what was checked, and what would pass.
    if (outcome.refused && outcome.stage == RunStage::Loading && device.run->m_portByte) {
        const std::string note = ImageRefusalNote(device.run->m_strPath, device.run->m_portByte);
        if (!note.empty()) device.output->ShowMessage(MessageKind::Info, note);
    }
    if (outcome.succeeded || outcome.refused || outcome.linkTimedOut) return;
    const std::string on = " on " + device.name;
    if (outcome.stopped) {
        if (outcome.stage >= RunStage::Erase) {
            device.output->ShowMessage(MessageKind::Warning, "the update" + on + " was stopped in the " +
                                                                 StepText(outcome) +
                                                                 ": the device may now hold a partial image and "
                                                                 "must be updated again");
        }
        return;
    }
    std::string text;
    switch (outcome.failure.source) {
    case AckSource::Device:
        text = "the boot loader" + on + " refused the " + StepText(outcome) + " with " +
               CodeText(outcome, device.run->m_portByte);
        break;
    case AckSource::Damaged: text = "the answer to the " + StepText(outcome) + on + " arrived damaged"; break;
    case AckSource::PortLost: text = "the serial port " + device.name + " went away during the " + StepText(outcome); break;
    default: text = "the boot loader" + on + " did not answer the " + StepText(outcome); break;
    }
    device.output->ShowMessage(MessageKind::Error, text);
}

// The results in one line, for the notice on standard error when standard
// output, and with it the result lines and the summary, was lost.
std::string ResultsText(const std::vector<SDevice>& devices, int worst)
{
    if (devices.size() == 1) {
        // The device's own result, unless a later check (the simulated device's image) failed it.
        const SDevice& d = devices.front();
        return std::string("result of the update: ") + (worst == d.exitCode ? ResultText(d) : "Fail");
    }
    std::string text = "results of the updates:";
    for (const SDevice& d : devices) text.append(" ").append(d.name).append(" ").append(ResultText(d)).append(",");
    text.pop_back();
    return text;
}

void PrintSummary(const std::vector<SDevice>& devices)
{
    size_t width = 6;
    for (const SDevice& d : devices) width = std::max(width, d.name.size());
    std::printf("\n%-*s  %-11s  %10s  %10s  %s\n", static_cast<int>(width), "DEVICE", "RESULT", "TIME", "BYTES",
                "REASON");
    for (const SDevice& d : devices) {
        const SRunOutcome outcome = d.run->Outcome();
        const bool ran = d.exitCode != kExitPortFailed;
        const std::string reason = ReasonText(d);
        std::printf("%-*s  %-11s  %8.1f s  %10llu%s%s\n", static_cast<int>(width), d.name.c_str(), ResultText(d),
                    ran ? outcome.elapsedMs / 1000.0 : 0.0, static_cast<unsigned long long>(outcome.bytesSent),
                    reason.empty() ? "" : "  ", reason.c_str());
    }
    std::fflush(stdout);
}

}  // namespace

int RunUpdate(int argc, char** argv)
{
    // Half a written device is worse than a lost log line.
    SurviveLostReaders();
    CArgs args(argc, argv,
               {{"com", true, 'c'}, {"sim", false}, {"baud", true, 'b'}, {"target", true, 't'},
                {"port", true, 0, "target"}, {"link-timeout", true}, {"admin", false}, {"no-debug", false},
                {"key", true}, {"preamble", true}, {"quiet", false, 'q'}, {"verbose", false, 'v'}, {"help", false},
                {"reset", true}});
    if (args.UnknownOption()) return UnknownNameError("vantix update", args.Error());
    if (!args.Error().empty()) return UsageError(args.Error());
    if (args.Has("help")) {
        PrintUpdateUsage(stdout);
        return FinishOutput("vantix update", kExitOk);
    }
    if (args.Positionals().size() != 1)
        return UsageError(args.Positionals().empty() ? "no image FILE given" : "only one image FILE may be given");
    std::vector<std::string> coms = args.Values("com");
    const bool sim = args.Has("sim");
    if (sim && !coms.empty()) return UsageError("--sim and --com exclude each other");
    if (sim && !CSimTarget::Available()) return UsageError("--sim is not available on this system; run 'vantix sim' on Linux or macOS and update through its port");
    if (!sim && coms.empty()) {
        const char* fromEnvironment = std::getenv(kEnvCom);
        if (!fromEnvironment || !*fromEnvironment) return UsageError("no --com DEVICE given (nor " + std::string(kEnvCom) + ")");
        coms.push_back(fromEnvironment);
    }
    for (size_t i = 0; i < coms.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (coms[i] == coms[j]) return UsageError("--com " + coms[i] + " is given twice");

    int32_t baud = 115200;
    std::optional<std::string> baudText = args.Value("baud");
    const char* baudEnvironment = std::getenv(kEnvBaud);
    if (!baudText && baudEnvironment && *baudEnvironment) baudText = baudEnvironment;
    if (baudText) {
        char* end = nullptr;
        const long value = std::strtol(baudText->c_str(), &end, 10);
        if (baudText->empty() || *end || std::find(std::begin(kBauds), std::end(kBauds), value) == std::end(kBauds)) {
            return UsageError(std::string(args.Has("baud") ? "--baud" : kEnvBaud) +
                              " must be one of 2400 4800 9600 19200 38400 57600 115200 230400 460800");
        }
        baud = static_cast<int32_t>(value);
    }

    long linkTimeoutS = kDefaultLinkTimeoutS;
    if (std::optional<std::string> text = args.Value("link-timeout")) {
        char* end = nullptr;
        linkTimeoutS = std::strtol(text->c_str(), &end, 10);
        if (text->empty() || *end || linkTimeoutS < 0 || linkTimeoutS > 86400)
            return UsageError("--link-timeout must be a whole number of seconds from 0 to 86400");
    }

    SResetSequence reset;
    if (std::optional<std::string> text = args.Value("reset")) {
        std::string error;
        std::optional<SResetSequence> parsed = ParseResetSequence(*text, &error);
        if (!parsed) return UsageError("--reset: " + error);
        reset = std::move(*parsed);
    }

    SSettings settings;
    if (std::optional<SSettingsError> error = LoadSettings(args, settings)) {
        if (!error->fromEnvironment) return UsageError(error->message);
        std::fprintf(stderr, "vantix update: %s\n", error->message.c_str());
        return kExitUsage;
    }

    // A refused PORT text refuses every run alike: said once, no port opened.
    const std::string portText = args.Value("target").value_or("A1");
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
    const bool drawProgress = !args.Has("quiet") && IsTerminal(stderr);
    CProgressBoard board(coms.size());
    CatchInterrupts();
    std::vector<SDevice> devices;
    for (const std::string& name : coms) {
        SDevice device;
        device.name = name;
        CTerminalOutput::SOptions options;
        if (several) options.linePrefix.append("[").append(name).append("] ");
        options.showTraces = args.Has("verbose");
        options.resultOnly = args.Has("quiet");
        options.progressBar = drawProgress;
        options.board = &board;
        options.boardRow = devices.size();
        options.progressTenths = !options.resultOnly && !IsTerminal(stderr);
        device.output = std::make_unique<CTerminalOutput>(stdout, stderr, options);
        device.run = std::make_unique<CUpdateRun>(*device.output, settings);
        CUpdateRun& run = *device.run;
        run.m_strPort = portText;
        run.m_strPath = args.Positionals().front();
        run.m_adminMode = args.Has("admin");
        run.m_debugMode = !args.Has("no-debug");
        run.m_timing.linkTimeoutMs = static_cast<uint32_t>(linkTimeoutS * 1000);
        run.m_reset = reset;
        if (args.Has("verbose")) {
            CTerminalOutput* out = device.output.get();
            run.m_com.SetWireTap([out](bool sent, const uint8_t* bytes, size_t count) { out->WireLine(WireText(sent, bytes, count)); });
        }
        devices.push_back(std::move(device));
    }
    for (SDevice& device : devices) {
        if (!device.run->m_com.OpenPort(device.name, baud, kNoParity, kEightBits, kTwoStopBits)) {
            device.openFailure = device.run->m_com.OpenFailureText();
            device.output->ShowMessage(MessageKind::Error,
                                       "cannot open the serial port " + device.name + ": " + device.openFailure);
            device.exitCode = kExitPortFailed;
            continue;
        }
        if (const std::string& advice = device.run->m_com.LatencyAdvice(); !advice.empty())
            device.output->ShowMessage(MessageKind::Warning, advice);
        device.run->StartRun();
    }

    // Ctrl-C is the STOP button, for every run at once.
    const bool tellWaiting = IsTerminal(stderr) && !args.Has("quiet");
    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        const bool active = std::any_of(devices.begin(), devices.end(),
                                        [](const SDevice& d) { return d.run->IsRunActive(); });
        if (!active) break;
        if (Interrupted())
            for (SDevice& d : devices) d.run->RequestStop();
        if (tellWaiting && std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(kStillWaitingMs)) {
            for (SDevice& d : devices) {
                if (d.toldWaiting || d.run->m_stage != RunStage::Link) continue;
                d.output->ShowMessage(MessageKind::Info, "still waiting for the boot loader on " + d.name +
                                                             " to answer the link; Ctrl-C stops");
                d.toldWaiting = true;
            }
        }
        if (drawProgress)
            for (SDevice& d : devices) d.output->SetActivity(ActivityText(d, several));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (SDevice& d : devices) d.output->EndProgress();

    int worst = kExitOk;
    for (SDevice& device : devices) {
        device.run->WaitForRun();
        device.output->Flush();
        if (device.exitCode == kExitOk) {
            const SRunOutcome outcome = device.run->Outcome();
            device.exitCode = outcome.succeeded ? kExitOk : outcome.refused ? kExitRefused : kExitRunFailed;
            if (outcome.linkTimedOut) {
                device.output->ShowMessage(
                    MessageKind::Error,
                    "the boot loader on " + device.name + " did not answer the link within " +
                        std::to_string(linkTimeoutS) + " s: is the device in its boot loader, on this port, at " +
                        std::to_string(baud) + " baud, and does it expect this link preamble?");
            }
            ExplainOutcome(device);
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
