// vantix update: one update run per device, the log on standard output as the
// log box shows it, message boxes on standard error. The stations below do
// the work; this front end reads the options and draws the terminal.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/bauds.h"
#include "base/local_time.h"
#include "cli/args.h"
#include "cli/cli_settings.h"
#include "cli/commands.h"
#include "cli/option_tables.h"
#include "cli/console_init.h"
#include "cli/port_text.h"
#include "cli/sim_target.h"
#include "cli/stream_status.h"
#include "cli/terminal_output.h"
#include "cli/update_summary.h"
#include "protocol/frame.h"
#include "protocol/reset_sequence.h"
#include "protocol/update_run.h"
#include "station/file_identity.h"
#include "station/image_check.h"
#include "station/port_station.h"
#include "station/port_watch.h"
#include "station/refusal_text.h"
#include "station/station_set.h"
#include "station/who_and_where.h"

namespace vantix::cli {

using namespace station;

namespace {

// The link's time-out when none is given: long enough for a device that is
// put into its boot loader by hand.
constexpr long kDefaultLinkTimeoutS = 30;
// On a terminal, a link without an answer is mentioned after this long.
constexpr auto kStillWaiting = std::chrono::milliseconds(5000);
// --watch: how often the port listing is looked at.
constexpr auto kWatchLook = std::chrono::milliseconds(500);
// How often the progress rows are brought up to date.
constexpr auto kDrawPause = std::chrono::milliseconds(20);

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
                 "usage: vantix update -c DEVICE [-c DEVICE ...] [--repeat [N]] [OPTIONS] FILE\n"
                 "       vantix update --watch [--match VID:PID[:SERIAL]] [-c DEVICE ...]\n"
                 "                     [OPTIONS] FILE\n"
                 "       vantix update --sim [OPTIONS] FILE\n"
                 "\n"
                 "Writes the firmware image FILE into the device behind each serial port: load\n"
                 "and check, link, erase, data, stop. FILE is a raw binary image, or Intel HEX\n"
                 "or S-records converted to one (see 'vantix check --help'). The log goes to\n"
                 "standard output; errors and warnings go to standard error as 'error: TEXT'\n"
                 "or 'warning: TEXT'. Ctrl-C, SIGTERM and SIGHUP stop the run(s); a log reader\n"
                 "that goes away does not: the run goes on to its end.\n"
                 "\n"
                 "Options:\n"
                 "  -c, --com DEVICE    serial port (COM3, COM12, /dev/ttyUSB0; default from\n"
                 "                      %s); repeat it to update several devices\n"
                 "                      at once: every line is then prefixed with [DEVICE] and\n"
                 "                      a summary follows\n"
                 "  --sim               update the built-in simulated boot loader instead, and\n"
                 "                      confirm that it holds exactly the image's plain bytes\n"
                 "                      (not on Windows)\n"
                 "  -b, --baud N        %s\n"
                 "                      (default from %s, else %d)\n"
                 "  -t, --target HEX    target-port bytes in hexadecimal (default A1); the first\n"
                 "                      names the target: A0 MCU boot loader, A1..AF MCU\n"
                 "                      application, Cx CPLD, Ex EEPROM (EDID), Fx flash (HTML);\n"
                 "                      --port is another name for it\n"
                 "  --link-timeout S    give up when the boot loader has not answered the link\n"
                 "                      within S seconds (default %ld, with --repeat 0; 0 waits\n"
                 "                      for ever)\n"
                 "  --repeat [N]        a station: after each board (passed or failed) wait for\n"
                 "                      it to leave, then for the next on the same port, and\n"
                 "                      update it, N boards in all (none: until Ctrl-C); every\n"
                 "                      port on its own. Each board's result is logged with its\n"
                 "                      number and the summary counts them per port. The link\n"
                 "                      waits for ever unless --link-timeout is given\n"
                 "  --presence HOW      with --repeat, how the station sees a board leave and\n"
                 "                      the next arrive: link (default: a board has left once\n"
                 "                      its boot loader has not answered the link for about a\n"
                 "                      second, after the --reset steps if any), port (the\n"
                 "                      board brings its own adapter), dsr, cts, dcd or ri (a\n"
                 "                      switch of the fixture asserts that line while a board\n"
                 "                      is in place), operator (Enter on standard input when\n"
                 "                      the next board is in place)\n"
                 "  --watch             update every serial port that appears while the command\n"
                 "                      runs (one run each, at once), as 'vantix ports' lists\n"
                 "                      them; ports there at the start are left alone. A port\n"
                 "                      named with --com is updated each time it appears (now,\n"
                 "                      if it is there), as a board that brings its own\n"
                 "                      adapter. Ctrl-C ends the watch\n"
                 "  --match VID:PID[:SERIAL]\n"
                 "                      with --watch: only USB ports of this vendor and product\n"
                 "                      (and serial number), as 'vantix ports' shows them\n"
                 "  --report FILE       append one JSON record per run to FILE (- for standard\n"
                 "                      output, the log then going to standard error); the\n"
                 "                      record is described in docs/report.md. While FILE\n"
                 "                      takes no record (a full disk), the station takes no\n"
                 "                      new board and keeps the records; they are written\n"
                 "                      once it can, or told on standard error at the end\n"
                 "  --reset SEQUENCE    drive the adapter's DTR and RTS lines to bring the\n"
                 "                      device into its boot loader: a named sequence or steps\n"
                 "                      (below; default none)\n"
                 "  --admin             admin mode: the boot loader image (A0) may be named\n"
                 "  --no-debug          do not decode failing codes into the log\n"
                 "  --key HEX16         the firmware key (default from %s,\n"
                 "                      else built in); it must be the boot loader's. A wrong\n"
                 "                      key cannot be seen from here: the device stores what\n"
                 "                      that key makes of the image and answers success,\n"
                 "                      unless its boot loader checks the decrypted image\n"
                 "  --preamble HEX8     the link preamble (default from %s,\n"
                 "                      else built in)\n"
                 "  -q, --quiet         only the result lines and errors\n"
                 "  -v, --verbose       on standard error, a time-stamped trace of every byte\n"
                 "                      sent (>) and received (<), and the console traces\n"
                 "  -h, --help          show this help\n"
                 "\n",
                 kEnvCom, BaudRatesText().c_str(), kEnvBaud, kDefaultBaud, kDefaultLinkTimeoutS, kEnvFwKey, kEnvLinkPreamble);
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

int UsageError(const std::string& message) { return UsageErrorLine("vantix update", message); }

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

// Every station of the command speaks through a terminal output of its own.
CTerminalOutput& Terminal(const SPortStation& station) { return static_cast<CTerminalOutput&>(*station.output); }

// What the command line asks of vantix update, checked.
struct SUpdatePlan {
    SStationPlan station;  // for every port (a watched port's is made from it)
    std::vector<std::string> coms;
    bool sim = false;
    bool watch = false;
    bool quiet = false;
    bool verbose = false;
    std::optional<SPortMatch> match;
    std::string matchText;
    std::optional<std::string> reportPath;
    SSettings settings;
    std::string deviceInTarget;  // said when the target bytes name a device
};

// "--port takes target-port bytes (as A1), and the device goes to --com",
// with the option as it was typed.
std::string DeviceInTargetText(const CArgs& args)
{
    return args.Spelling("target") + " takes target-port bytes (as A1), and the device goes to --com";
}

// A step that ends the command gives its exit status; one that goes on, none.
using StepEnd = std::optional<int>;

// --com, --sim, --watch and --match: which ports.
StepEnd ParseDevices(const CArgs& args, SUpdatePlan& plan)
{
    plan.coms = args.Values("com");
    plan.sim = args.Has("sim");
    plan.watch = args.Has("watch");
    if (plan.sim && !plan.coms.empty()) return UsageError("--sim and --com exclude each other");
    if (plan.watch && plan.sim) return UsageError("--watch and --sim exclude each other");
    if (plan.watch && args.Has("repeat")) return UsageError("--watch and --repeat exclude each other");
    if (args.Has("match") && !plan.watch) return UsageError("--match needs --watch");
    if (std::optional<std::string> text = args.Value("match")) {
        std::string error;
        if (!(plan.match = ParsePortMatch(*text, &error))) return UsageError(error);
        plan.matchText = *text;
    }
    if (plan.sim && !CSimTarget::Available())
        return UsageError("--sim is not available on this system; run 'vantix sim' on Linux or macOS and update through its port");
    if (!plan.sim && !plan.watch && plan.coms.empty()) {
        const char* fromEnvironment = std::getenv(kEnvCom);
        if (!fromEnvironment || !*fromEnvironment) {
            // The device given where the target bytes go.
            const std::string target = args.Value("target").value_or("");
            if (LooksLikeSerialDevice(target)) return UsageError(DeviceInTargetText(args) + ": --com " + target);
            return UsageError("no --com DEVICE given (nor " + std::string(kEnvCom) + ")");
        }
        plan.coms.push_back(fromEnvironment);
    }
    for (size_t i = 0; i < plan.coms.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (plan.coms[i] == plan.coms[j]) return UsageError("--com " + plan.coms[i] + " is given twice");
    return std::nullopt;
}

// --baud, --repeat, --presence and --link-timeout: how each port is served.
StepEnd ParseStation(const CArgs& args, SUpdatePlan& plan)
{
    SStationPlan& station = plan.station;
    station.stationId = HostName();
    station.operatorName = LoggedInUser();
    std::optional<std::string> baudText = args.Value("baud");
    const char* baudEnvironment = std::getenv(kEnvBaud);
    if (!baudText && baudEnvironment && *baudEnvironment) baudText = baudEnvironment;
    if (baudText) {
        char* end = nullptr;
        const long value = std::strtol(baudText->c_str(), &end, 10);
        if (baudText->empty() || *end || value > INT32_MAX || !IsBaudRate(static_cast<int32_t>(value)))
            return UsageError(std::string(args.Has("baud") ? "--baud" : kEnvBaud) + " must be one of " + BaudRatesText());
        station.baud = static_cast<int32_t>(value);
    }
    station.boardAfterBoard = args.Has("repeat");
    if (station.boardAfterBoard) {
        if (plan.sim) return UsageError("--repeat needs --com: the built-in simulated device is a single board");
        const std::string count = *args.Value("repeat");
        char* end = nullptr;
        const long boards = count.empty() ? 0 : std::strtol(count.c_str(), &end, 10);
        if (!count.empty() && (*end || boards < 1 || boards > 1000000))
            return UsageError("--repeat takes a number of boards from 1 to 1000000, or none to go on until stopped");
        station.boards = static_cast<uint32_t>(boards);
    }
    if (std::optional<std::string> text = args.Value("presence")) {
        const std::optional<BoardPresence> presence = ParseBoardPresence(*text);
        if (!presence) return UsageError("--presence takes link, port, dsr, cts, dcd, ri or operator");
        if (plan.watch && *presence != BoardPresence::Port)
            return UsageError("--watch follows the port: a board comes with its port and leaves with it");
        if (!station.boardAfterBoard && !plan.watch) return UsageError("--presence needs --repeat");
        station.presence = *presence;
    }
    // A station waits for each next board as long as it takes, unless told otherwise.
    station.linkTimeoutS = station.boardAfterBoard ? 0 : kDefaultLinkTimeoutS;
    if (std::optional<std::string> text = args.Value("link-timeout")) {
        char* end = nullptr;
        station.linkTimeoutS = std::strtol(text->c_str(), &end, 10);
        if (text->empty() || *end || station.linkTimeoutS < 0 || station.linkTimeoutS > 86400)
            return UsageError("--link-timeout must be a whole number of seconds from 0 to 86400");
    }
    return std::nullopt;
}

// The run's choices, the settings, the report and the output's manner.
StepEnd ParseChoices(const CArgs& args, SUpdatePlan& plan)
{
    SRunChoices& choices = plan.station.choices;
    if (std::optional<std::string> text = args.Value("reset")) {
        std::string error;
        std::optional<SResetSequence> parsed = ParseResetSequence(*text, &error);
        if (!parsed) return UsageError("--reset: " + error);
        choices.reset = std::move(*parsed);
    }
    if (std::optional<SSettingsError> error = LoadSettings(args, plan.settings)) {
        if (!error->fromEnvironment) return UsageError(error->message);
        std::fprintf(stderr, "vantix update: %s\n", error->message.c_str());
        return kExitUsage;
    }
    choices.portText = args.Value("target").value_or("A1");
    choices.path = args.Positionals().front();
    choices.adminMode = args.Has("admin");
    choices.debugMode = !args.Has("no-debug");
    choices.timing.linkTimeoutMs = static_cast<uint32_t>(plan.station.linkTimeoutS * 1000);
    plan.reportPath = args.Value("report");
    if (plan.reportPath && plan.reportPath->empty()) return UsageError("--report needs a FILE, or - for standard output");
    plan.deviceInTarget = DeviceInTargetText(args);
    plan.quiet = args.Has("quiet");
    plan.verbose = args.Has("verbose");
    return std::nullopt;
}

StepEnd ParseUpdatePlan(const CArgs& args, SUpdatePlan& plan)
{
    if (args.Positionals().size() != 1)
        return UsageError(args.Positionals().empty() ? "no image FILE given" : "only one image FILE may be given");
    if (StepEnd end = ParseDevices(args, plan)) return end;
    if (StepEnd end = ParseStation(args, plan)) return end;
    return ParseChoices(args, plan);
}

// One command's stations, from the checks before any port is opened to the
// summary at the end.
class CUpdateCommand {
public:
    explicit CUpdateCommand(SUpdatePlan plan)
        : m_plan(std::move(plan)), m_logStream(m_plan.reportPath == "-" ? stderr : stdout)
    {
    }
    int Run();

private:
    StepEnd CheckImage();
    StepEnd OpenReport();
    StepEnd StartStations();
    void AwaitStations();
    int SumUp();
    void StartStation(const std::string& port, const SStationPlan& plan);
    void TellStillWaiting();

    SUpdatePlan m_plan;
    std::FILE* m_logStream;  // standard error when the records take standard output
    CReportSink m_report;
    std::unique_ptr<CSimTarget> m_simTarget;
    CPortWatch m_portWatch{ListPorts, std::nullopt};
    CProgressBoard m_board{0};
    bool m_several = false;
    bool m_drawProgress = false;
    std::chrono::steady_clock::time_point m_started;
    // The reader of the operator's word may outlive the command, blocked on its input.
    std::shared_ptr<COperatorGate> m_operatorGate = std::make_shared<COperatorGate>();
    CStationSet m_stations;
};

int CUpdateCommand::Run()
{
    if (StepEnd end = CheckImage()) return *end;
    if (StepEnd end = OpenReport()) return *end;
    if (StepEnd end = StartStations()) return *end;
    AwaitStations();
    return SumUp();
}

// Before any port is opened: the target bytes, that nothing the command
// writes lands in the image it sends, and the image itself. Bytes or an
// image refused are refused by every run alike: said once.
StepEnd CUpdateCommand::CheckImage()
{
    const SRunChoices& choices = m_plan.station.choices;
    CTerminalOutput::SOptions options;
    options.resultOnly = m_plan.quiet;
    CTerminalOutput output(m_logStream, stderr, options);
    uint8_t portBytes[kMaxLinkBytes] = {};
    if (ParsePortOption("vantix update", choices.portText, choices.adminMode, output, portBytes) == 0) {
        if (LooksLikeSerialDevice(choices.portText)) output.ShowMessage(MessageKind::Info, m_plan.deviceInTarget);
        return FinishOutput("vantix update", kExitRefused, output.LogLoss(), output.MessageLoss());
    }
    const std::string& imagePath = choices.path;
    const std::optional<std::string>& reportPath = m_plan.reportPath;
    if (reportPath && *reportPath != "-" && SameFile(*reportPath, imagePath))
        return UsageError("--report " + *reportPath + " is the image itself: the records would be sent as firmware");
    for (const auto& [stream, name] : {std::pair{stdout, "standard output"}, std::pair{stderr, "standard error"}}) {
        if (StreamIsFile(stream, imagePath)) {
            std::fprintf(stderr, "vantix update: %s goes to the image %s itself: the log would be sent as firmware\n",
                         name, imagePath.c_str());
            return kExitUsage;
        }
    }
    if (!CheckStationImage(choices, portBytes[0], m_plan.settings, output)) {
        output.Flush();
        return FinishOutput("vantix update", kExitRefused, output.LogLoss(), output.MessageLoss());
    }
    return std::nullopt;
}

// The records go to a file, or to standard output in place of the log.
StepEnd CUpdateCommand::OpenReport()
{
    if (!m_plan.reportPath) return std::nullopt;
    const std::string& path = *m_plan.reportPath;
    std::string error;
    if (!m_report.Open(path, &error)) {
        std::fprintf(stderr, "vantix update: cannot open the report %s: %s\n", path.c_str(), error.c_str());
        return kExitUsage;
    }
    // Said at once: a station takes no board while its records cannot be kept.
    m_report.OnTrouble([path](const std::string& why, size_t kept) {
        std::lock_guard<std::mutex> streams(CTerminalOutput::StreamLock());
        if (!why.empty()) {
            std::fprintf(stderr,
                         "error: the report %s cannot be written (%s): %zu record(s) kept; no new board is "
                         "taken until it can\n",
                         path.c_str(), why.c_str(), kept);
        } else {
            std::fprintf(stderr, "note: the report %s takes records again: %zu kept record(s) written\n", path.c_str(),
                         kept);
        }
        std::fflush(stderr);
    });
    m_plan.station.report = &m_report;
    return std::nullopt;
}

StepEnd CUpdateCommand::StartStations()
{
    if (m_plan.sim) {
        m_simTarget = std::make_unique<CSimTarget>(m_plan.settings);
        std::string error;
        if (!m_simTarget->Start(&error)) {
            std::fprintf(stderr, "error: simulated device: %s\n", error.c_str());
            return kExitPortFailed;
        }
        m_plan.coms.push_back(m_simTarget->DevicePath());
    }
    // Ports that appear are taken from the listing: those there now are not.
    if (m_plan.watch) {
        m_portWatch = CPortWatch(ListPorts, m_plan.match);
        m_portWatch.Start();
    }
    m_several = m_plan.coms.size() > 1 || m_plan.watch;
    m_drawProgress = !m_plan.quiet && IsTerminal(stderr);
    CatchInterrupts();
    SStationPlan& plan = m_plan.station;
    plan.operatorGate = m_operatorGate.get();
    // The operator's word comes as a line on standard input.
    if (plan.presence == BoardPresence::Operator) {
        std::thread([gate = m_operatorGate] {
            for (int c; (c = std::getchar()) != EOF;)
                if (c == '\n') gate->Release();
            gate->Close();
        }).detach();
    }
    for (const std::string& name : m_plan.coms)
        StartStation(name, m_plan.watch ? WatchedPortPlan(plan, true) : plan);
    if (m_plan.watch) {
        std::fprintf(stderr, "note: watching for serial ports%s; Ctrl-C ends\n",
                     m_plan.match ? (" of " + m_plan.matchText).c_str() : "");
    }
    return std::nullopt;
}

// Every station of the command speaks through a terminal output of its own.
void CUpdateCommand::StartStation(const std::string& port, const SStationPlan& plan)
{
    CTerminalOutput::SOptions options;
    if (m_several) options.linePrefix.append("[").append(port).append("] ");
    options.showTraces = m_plan.verbose;
    options.resultOnly = m_plan.quiet;
    options.boardLinesOnly = m_plan.quiet && plan.boardAfterBoard;
    options.progressBar = m_drawProgress;
    options.board = &m_board;
    {
        std::lock_guard<std::mutex> streams(CTerminalOutput::StreamLock());
        options.boardRow = m_board.AddRow();
    }
    options.progressTenths = !options.resultOnly && !IsTerminal(stderr);
    auto terminal = std::make_unique<CTerminalOutput>(m_logStream, stderr, options);
    CTerminalOutput* out = terminal.get();
    m_stations.Start(port, std::move(terminal), m_plan.settings, plan, [&](CUpdateRun& run) {
        if (m_plan.verbose)
            run.Port().SetWireTap([out](bool sent, const uint8_t* bytes, size_t count) { out->WireLine(WireText(sent, bytes, count)); });
    });
}

// Until every station has ended (a watch: until it is stopped), with
// Ctrl-C as the STOP button for every port at once.
void CUpdateCommand::AwaitStations()
{
    const bool showSteps = m_several || m_plan.station.boardAfterBoard;
    m_started = std::chrono::steady_clock::now();
    auto nextLook = std::chrono::steady_clock::now();
    for (;;) {
        if (!m_stations.Active() && (!m_plan.watch || m_stations.StopRequested())) break;
        if (m_plan.watch && !m_stations.StopRequested() && std::chrono::steady_clock::now() >= nextLook) {
            std::vector<std::string> gone;
            for (const std::string& name : m_portWatch.NewPorts(&gone)) {
                // A port named with --com has a station of its own already.
                if (std::find(m_plan.coms.begin(), m_plan.coms.end(), name) == m_plan.coms.end())
                    StartStation(name, WatchedPortPlan(m_plan.station, false));
            }
            // Told on the port's own lines, so that whoever swaps boards sees the watch saw it go.
            for (const std::string& name : gone) {
                if (std::find(m_plan.coms.begin(), m_plan.coms.end(), name) != m_plan.coms.end()) continue;
                const auto& stations = m_stations.Stations();
                const auto last = std::find_if(stations.rbegin(), stations.rend(),
                                               [&](const auto& s) { return s->name == name; });
                if (last != stations.rend()) (*last)->output->ShowMessage(MessageKind::Info, name + " went away");
            }
            nextLook = std::chrono::steady_clock::now() + kWatchLook;
        }
        if (Interrupted()) m_stations.RequestStop();
        TellStillWaiting();
        if (m_drawProgress)
            for (auto& s : m_stations.Stations()) Terminal(*s).SetActivity(ActivityText(*s, showSteps));
        std::this_thread::sleep_for(kDrawPause);
    }
    m_stations.Join();
    for (auto& s : m_stations.Stations()) {
        Terminal(*s).EndProgress();
        s->output->Flush();
    }
}

// On a terminal, a link without an answer is mentioned once; a station waits by design.
void CUpdateCommand::TellStillWaiting()
{
    if (!IsTerminal(stderr) || m_plan.quiet || m_plan.station.boardAfterBoard || m_plan.watch) return;
    if (std::chrono::steady_clock::now() - m_started < kStillWaiting) return;
    for (auto& s : m_stations.Stations()) {
        if (s->toldWaiting || s->run->Stage() != RunStage::Link) continue;
        s->output->ShowMessage(MessageKind::Info,
                               "still waiting for the boot loader on " + s->name + " to answer the link; Ctrl-C stops");
        s->toldWaiting = true;
    }
}

int CUpdateCommand::SumUp()
{
    const auto& stations = m_stations.Stations();
    const bool boardAfterBoard = m_plan.station.boardAfterBoard || m_plan.watch;
    int worst = ExitCodeOf(m_stations.WorstEnd());
    if (m_simTarget && worst == kExitOk && !m_simTarget->ConfirmImage(*stations.front()->run, stderr))
        worst = kExitRunFailed;
    // A watch that saw no port has no table to show.
    if (m_plan.watch && stations.empty()) std::fprintf(stderr, "note: no serial port appeared\n");
    else if (boardAfterBoard) PrintBoardSummary(stations, m_logStream);
    else if (m_several) PrintSummary(stations);

    SStreamLoss outSeen, errSeen;
    for (const auto& s : stations) {
        if (!outSeen.lost) outSeen = Terminal(*s).LogLoss();
        if (!errSeen.lost) errSeen = Terminal(*s).MessageLoss();
    }
    // A last try; what the file still does not take is not lost silently.
    m_report.WriteKept();
    if (const std::vector<std::string> kept = m_report.Kept(); !kept.empty()) {
        std::fprintf(stderr, "error: %zu record(s) could not be written to the report %s; here they are:\n",
                     kept.size(), m_plan.reportPath->c_str());
        for (const std::string& line : kept) std::fprintf(stderr, "%s\n", line.c_str());
        if (worst == kExitOk) worst = kExitOutputLost;
    }
    return FinishOutput("vantix update", worst, outSeen, errSeen, ResultsText(stations, worst, boardAfterBoard));
}

}  // namespace

int RunUpdate(int argc, char** argv)
{
    // Half a written device is worse than a lost log line.
    SurviveLostReaders();
    CArgs args(argc, argv, UpdateOptions());
    if (args.UnknownOption()) return UnknownNameError("vantix update", args.Error());
    if (!args.Error().empty()) return UsageError(args.Error());
    if (args.Has("help")) {
        PrintUpdateUsage(stdout);
        return FinishOutput("vantix update", kExitOk);
    }
    SUpdatePlan plan;
    if (StepEnd end = ParseUpdatePlan(args, plan)) return *end;
    return CUpdateCommand(std::move(plan)).Run();
}

}  // namespace vantix::cli
