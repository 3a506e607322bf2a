// vantix update: one update run per device, the log on standard output as the
// log box shows it, message boxes on standard error.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <climits>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/local_time.h"
#include "base/bauds.h"
#include "cli/args.h"
#include "cli/cli_settings.h"
#include "cli/commands.h"
#include "cli/console_init.h"
#include "station/file_identity.h"
#include "cli/port_text.h"
#include "station/port_watch.h"
#include "station/refusal_text.h"
#include "cli/sim_target.h"
#include "cli/stream_status.h"
#include "cli/terminal_output.h"
#include "station/port_station.h"
#include "station/who_and_where.h"
#include "base/tick_clock.h"
#include "protocol/frame.h"
#include "protocol/reset_sequence.h"
#include "protocol/update_run.h"

namespace vantix::cli {

using namespace station;

namespace {


// The link's time-out when none is given: long enough for a device that is
// put into its boot loader by hand.
constexpr long kDefaultLinkTimeoutS = 30;
// On a terminal, a link without an answer is mentioned after this long.
constexpr uint32_t kStillWaitingMs = 5000;
// --watch: how often the port listing is looked at, and how long a port
// that has just appeared may take to open.
constexpr uint32_t kWatchLookMs = 500;
constexpr uint32_t kNewPortOpenMs = 2000;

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

int UsageError(const std::string& message)
{
    std::fprintf(stderr, "vantix update: %s\n\n", message.c_str());
    PrintUpdateUsage(stderr);
    return kExitUsage;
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

// Every station of the command speaks through a terminal output of its own.
CTerminalOutput& Terminal(const SPortStation& station) { return static_cast<CTerminalOutput&>(*station.output); }

int ExitCodeOf(BoardEnd end)
{
    switch (end) {
    case BoardEnd::Passed: return kExitOk;
    case BoardEnd::Failed: return kExitRunFailed;
    case BoardEnd::Refused: return kExitRefused;
    case BoardEnd::PortFailed: return kExitPortFailed;
    }
    return kExitRunFailed;
}

// The results in one line, for the notice on standard error when standard
// output, and with it the result lines and the summary, was lost.
std::string ResultsText(const std::vector<std::unique_ptr<SPortStation>>& stations, int worst, bool boardAfterBoard)
{
    if (boardAfterBoard) {
        std::string text = "results of the boards:";
        for (const auto& s : stations) {
            text.append(" ").append(s->name).append(" ").append(std::to_string(s->passed)).append(" passed ");
            text.append(std::to_string(s->failed)).append(" failed,");
        }
        text.pop_back();
        return text;
    }
    if (stations.size() == 1) {
        // The device's own result, unless a later check (the simulated device's image) failed it.
        const SPortStation& s = *stations.front();
        return std::string("result of the update: ") + (worst == ExitCodeOf(s.lastEnd) ? ResultText(s) : "Fail");
    }
    std::string text = "results of the updates:";
    for (const auto& s : stations) text.append(" ").append(s->name).append(" ").append(ResultText(*s)).append(",");
    text.pop_back();
    return text;
}

size_t NameWidth(const std::vector<std::unique_ptr<SPortStation>>& stations)
{
    size_t width = 6;
    for (const auto& s : stations) width = std::max(width, s->name.size());
    return width;
}

void PrintSummary(const std::vector<std::unique_ptr<SPortStation>>& stations)
{
    const int width = static_cast<int>(NameWidth(stations));
    std::printf("\n%-*s  %-11s  %10s  %10s  %s\n", width, "DEVICE", "RESULT", "TIME", "BYTES", "REASON");
    for (const auto& s : stations) {
        const SRunOutcome outcome = s->run->Outcome();
        const bool ran = s->lastEnd != BoardEnd::PortFailed;
        const std::string reason = ReasonText(*s);
        std::printf("%-*s  %-11s  %8.1f s  %10llu%s%s\n", width, s->name.c_str(), ResultText(*s),
                    ran ? outcome.elapsedMs / 1000.0 : 0.0, static_cast<unsigned long long>(outcome.bytesSent),
                    reason.empty() ? "" : "  ", reason.c_str());
    }
    std::fflush(stdout);
}

// A station's summary: boards per port, and how many passed.
void PrintBoardSummary(const std::vector<std::unique_ptr<SPortStation>>& stations, std::FILE* to)
{
    const int width = static_cast<int>(NameWidth(stations));
    std::fprintf(to, "\n%-*s  %6s  %6s  %6s\n", width, "DEVICE", "BOARDS", "PASSED", "FAILED");
    uint32_t passed = 0, failed = 0;
    for (const auto& s : stations) {
        const uint32_t passedHere = s->passed, failedHere = s->failed;
        std::fprintf(to, "%-*s  %6u  %6u  %6u\n", width, s->name.c_str(), passedHere + failedHere, passedHere, failedHere);
        passed += passedHere;
        failed += failedHere;
    }
    if (stations.size() > 1) std::fprintf(to, "%-*s  %6u  %6u  %6u\n", width, "all", passed + failed, passed, failed);
    std::fflush(to);
}

}  // namespace

int RunUpdate(int argc, char** argv)
{
    // Half a written device is worse than a lost log line.
    SurviveLostReaders();
    CArgs args(argc, argv,
               {{"com", true, 'c'}, {"sim", false}, {"baud", true, 'b'}, {"target", true, 't'},
                {"port", true, 0, "target"}, {"link-timeout", true}, {"admin", false}, {"no-debug", false},
                {"key", true}, {"preamble", true}, {"repeat", true, 0, nullptr, true}, {"report", true}, {"watch", false},
                {"match", true}, {"reset", true}, {"presence", true}, {"quiet", false, 'q'}, {"verbose", false, 'v'},
                {"help", false}});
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
    const bool watch = args.Has("watch");
    if (sim && !coms.empty()) return UsageError("--sim and --com exclude each other");
    if (watch && sim) return UsageError("--watch and --sim exclude each other");
    if (watch && args.Has("repeat")) return UsageError("--watch and --repeat exclude each other");
    if (args.Has("match") && !watch) return UsageError("--match needs --watch");
    std::optional<SPortMatch> match;
    if (std::optional<std::string> text = args.Value("match")) {
        std::string error;
        if (!(match = ParsePortMatch(*text, &error))) return UsageError(error);
    }
    if (sim && !CSimTarget::Available()) return UsageError("--sim is not available on this system; run 'vantix sim' on Linux or macOS and update through its port");
    if (!sim && !watch && coms.empty()) {
        const char* fromEnvironment = std::getenv(kEnvCom);
        if (!fromEnvironment || !*fromEnvironment) return UsageError("no --com DEVICE given (nor " + std::string(kEnvCom) + ")");
        coms.push_back(fromEnvironment);
    }
    for (size_t i = 0; i < coms.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (coms[i] == coms[j]) return UsageError("--com " + coms[i] + " is given twice");

    SStationPlan plan;
    plan.stationId = HostName();
    plan.operatorName = LoggedInUser();
    std::optional<std::string> baudText = args.Value("baud");
    const char* baudEnvironment = std::getenv(kEnvBaud);
    if (!baudText && baudEnvironment && *baudEnvironment) baudText = baudEnvironment;
    if (baudText) {
        char* end = nullptr;
        const long value = std::strtol(baudText->c_str(), &end, 10);
        if (baudText->empty() || *end || value > INT32_MAX || !IsBaudRate(static_cast<int32_t>(value))) {
            return UsageError(std::string(args.Has("baud") ? "--baud" : kEnvBaud) +
                              " must be one of " + BaudRatesText());
        }
        plan.baud = static_cast<int32_t>(value);
    }

    plan.boardAfterBoard = args.Has("repeat");
    if (plan.boardAfterBoard) {
        if (sim) return UsageError("--repeat needs --com: the built-in simulated device is a single board");
        const std::string count = *args.Value("repeat");
        char* end = nullptr;
        const long boards = count.empty() ? 0 : std::strtol(count.c_str(), &end, 10);
        if (!count.empty() && (*end || boards < 1 || boards > 1000000))
            return UsageError("--repeat takes a number of boards from 1 to 1000000, or none to go on until stopped");
        plan.boards = static_cast<uint32_t>(boards);
    }

    if (std::optional<std::string> text = args.Value("presence")) {
        const std::optional<BoardPresence> presence = ParseBoardPresence(*text);
        if (!presence) return UsageError("--presence takes link, port, dsr, cts, dcd, ri or operator");
        if (watch && *presence != BoardPresence::Port)
            return UsageError("--watch follows the port: a board comes with its port and leaves with it");
        if (!plan.boardAfterBoard && !watch) return UsageError("--presence needs --repeat");
        plan.presence = *presence;
    }

    // A station waits for each next board as long as it takes, unless told otherwise.
    plan.linkTimeoutS = plan.boardAfterBoard ? 0 : kDefaultLinkTimeoutS;
    if (std::optional<std::string> text = args.Value("link-timeout")) {
        char* end = nullptr;
        plan.linkTimeoutS = std::strtol(text->c_str(), &end, 10);
        if (text->empty() || *end || plan.linkTimeoutS < 0 || plan.linkTimeoutS > 86400)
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
    plan.choices.portText = args.Value("target").value_or("A1");
    plan.choices.path = args.Positionals().front();
    plan.choices.adminMode = args.Has("admin");
    plan.choices.debugMode = !args.Has("no-debug");
    plan.choices.timing.linkTimeoutMs = static_cast<uint32_t>(plan.linkTimeoutS * 1000);
    plan.choices.reset = reset;
    {
        CTerminalOutput output(stdout, stderr, {});
        uint8_t portBytes[kMaxLinkBytes] = {};
        if (ParsePortOption("vantix update", plan.choices.portText, plan.choices.adminMode, output, portBytes) == 0)
            return FinishOutput("vantix update", kExitRefused, output.LogLoss(), output.MessageLoss());
    }

    // Nothing the command writes may land in the image it sends.
    const std::string& imagePath = args.Positionals().front();
    const std::optional<std::string> reportPath = args.Value("report");
    if (reportPath && reportPath->empty()) return UsageError("--report needs a FILE, or - for standard output");
    if (reportPath && *reportPath != "-" && SameFile(*reportPath, imagePath))
        return UsageError("--report " + *reportPath + " is the image itself: the records would be sent as firmware");
    for (const auto& [stream, name] : {std::pair{stdout, "standard output"}, std::pair{stderr, "standard error"}}) {
        if (StreamIsFile(stream, imagePath)) {
            std::fprintf(stderr, "vantix update: %s goes to the image %s itself: the log would be sent as firmware\n",
                         name, imagePath.c_str());
            return kExitUsage;
        }
    }

    // The records go to a file, or to standard output in place of the log.
    CReportSink report;
    if (reportPath) {
        std::string error;
        if (!report.Open(*reportPath, &error)) {
            std::fprintf(stderr, "vantix update: cannot open the report %s: %s\n", reportPath->c_str(), error.c_str());
            return kExitUsage;
        }
        // Said at once: a station takes no board while its records cannot be kept.
        report.OnTrouble([name = *reportPath](const std::string& why, size_t kept) {
            std::lock_guard<std::mutex> streams(CTerminalOutput::StreamLock());
            if (!why.empty()) {
                std::fprintf(stderr,
                             "error: the report %s cannot be written (%s): %zu record(s) kept; no new board is "
                             "taken until it can\n",
                             name.c_str(), why.c_str(), kept);
            } else {
                std::fprintf(stderr, "note: the report %s takes records again: %zu kept record(s) written\n",
                             name.c_str(), kept);
            }
            std::fflush(stderr);
        });
        plan.report = &report;
    }
    std::FILE* const logStream = reportPath == "-" ? stderr : stdout;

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

    // Ports that appear are taken from the listing: those there now are not.
    CPortWatch portWatch(ListPorts, match);
    if (watch) portWatch.Start();

    const bool several = coms.size() > 1 || watch;
    const bool drawProgress = !args.Has("quiet") && IsTerminal(stderr);
    CProgressBoard board(0);
    CatchInterrupts();
    std::atomic<bool> stop{false};
    plan.stop = &stop;
    std::vector<std::unique_ptr<SPortStation>> stations;
    // --watch: a port named with --com is a board each time it appears; one
    // found in the listing is updated once, and again as a new port when it
    // comes back.
    if (watch) {
        plan.boardAfterBoard = true;
        plan.openRetryMs = kNewPortOpenMs;
    }
    SStationPlan namedPlan = plan;
    if (watch) {
        namedPlan.boards = 0;
        namedPlan.presence = BoardPresence::Port;
    }
    // The operator's word comes as a line on standard input.
    // The reader may outlive the command, blocked on its input.
    const auto operatorGate = std::make_shared<COperatorGate>();
    plan.operatorGate = namedPlan.operatorGate = operatorGate.get();
    if (plan.presence == BoardPresence::Operator) {
        std::thread([operatorGate] {
            for (int c; (c = std::getchar()) != EOF;)
                if (c == '\n') operatorGate->Release();
            operatorGate->Close();
        }).detach();
    }
    auto addStation = [&](const std::string& name, const SStationPlan& stationPlan) {
        auto station = std::make_unique<SPortStation>();
        station->name = name;
        CTerminalOutput::SOptions options;
        if (several) options.linePrefix.append("[").append(name).append("] ");
        options.showTraces = args.Has("verbose");
        options.resultOnly = args.Has("quiet");
        options.progressBar = drawProgress;
        options.board = &board;
        {
            std::lock_guard<std::mutex> streams(CTerminalOutput::StreamLock());
            options.boardRow = board.AddRow();
        }
        options.progressTenths = !options.resultOnly && !IsTerminal(stderr);
        auto terminal = std::make_unique<CTerminalOutput>(logStream, stderr, options);
        CTerminalOutput* out = terminal.get();
        EquipStation(*station, std::move(terminal), settings);
        if (args.Has("verbose")) {
            station->run->Port().SetWireTap([out](bool sent, const uint8_t* bytes, size_t count) { out->WireLine(WireText(sent, bytes, count)); });
        }
        station->thread = std::thread(ServePort, std::ref(*station), std::cref(stationPlan));
        stations.push_back(std::move(station));
    };
    for (const std::string& name : coms) addStation(name, namedPlan);
    if (watch) {
        std::fprintf(stderr, "note: watching for serial ports%s; Ctrl-C ends\n",
                     match ? (" of " + *args.Value("match")).c_str() : "");
    }
    auto nextLook = std::chrono::steady_clock::now();

    // Ctrl-C is the STOP button, for every port at once.
    const bool tellWaiting = IsTerminal(stderr) && !args.Has("quiet") && !plan.boardAfterBoard;  // a station waits by design
    const bool showSteps = several || plan.boardAfterBoard;
    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        const bool active = std::any_of(stations.begin(), stations.end(),
                                        [](const auto& s) { return s->step != StationStep::Done; });
        // A watch goes on until it is stopped.
        if (!active && (!watch || stop)) break;
        if (watch && !stop && std::chrono::steady_clock::now() >= nextLook) {
            std::vector<std::string> gone;
            for (const std::string& name : portWatch.NewPorts(&gone)) {
                // A port named with --com has a station of its own already.
                if (std::find(coms.begin(), coms.end(), name) == coms.end()) addStation(name, plan);
            }
            // Told on the port's own lines, so that whoever swaps boards sees the watch saw it go.
            for (const std::string& name : gone) {
                if (std::find(coms.begin(), coms.end(), name) != coms.end()) continue;
                const auto last = std::find_if(stations.rbegin(), stations.rend(),
                                               [&](const auto& s) { return s->name == name; });
                if (last != stations.rend()) (*last)->output->ShowMessage(MessageKind::Info, name + " went away");
            }
            nextLook = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWatchLookMs);
        }
        if (Interrupted()) {
            stop = true;
            for (auto& s : stations) s->run->RequestStop();
        }
        if (tellWaiting && std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(kStillWaitingMs)) {
            for (auto& s : stations) {
                if (s->toldWaiting || s->run->Stage() != RunStage::Link) continue;
                s->output->ShowMessage(MessageKind::Info, "still waiting for the boot loader on " + s->name +
                                                              " to answer the link; Ctrl-C stops");
                s->toldWaiting = true;
            }
        }
        if (drawProgress)
            for (auto& s : stations) Terminal(*s).SetActivity(ActivityText(*s, showSteps));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (auto& s : stations) {
        s->thread.join();
        Terminal(*s).EndProgress();
        s->output->Flush();
    }

    int worst = kExitOk;
    for (const auto& s : stations) worst = std::max(worst, ExitCodeOf(s->worstEnd));
    if (simTarget && worst == kExitOk && !simTarget->ConfirmImage(*stations.front()->run, stderr))
        worst = kExitRunFailed;
    if (plan.boardAfterBoard) PrintBoardSummary(stations, logStream);
    else if (several && !stations.empty()) PrintSummary(stations);
    else if (watch) std::fprintf(stderr, "note: no serial port appeared\n");

    SStreamLoss outSeen, errSeen;
    for (const auto& s : stations) {
        if (!outSeen.lost) outSeen = Terminal(*s).LogLoss();
        if (!errSeen.lost) errSeen = Terminal(*s).MessageLoss();
    }
    // A last try; what the file still does not take is not lost silently.
    report.WriteKept();
    if (const std::vector<std::string> kept = report.Kept(); !kept.empty()) {
        std::fprintf(stderr, "error: %zu record(s) could not be written to the report %s; here they are:\n",
                     kept.size(), reportPath->c_str());
        for (const std::string& line : kept) std::fprintf(stderr, "%s\n", line.c_str());
        if (worst == kExitOk) worst = kExitOutputLost;
    }
    return FinishOutput("vantix update", worst, outSeen, errSeen, ResultsText(stations, worst, plan.boardAfterBoard));
}

}  // namespace vantix::cli
