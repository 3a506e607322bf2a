// vantix update: one update run per device, the log on standard output as the
// log box shows it, message boxes on standard error. The stations below do
// the work and update_plan.h reads the options; this front end serves the
// plan on the terminal.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/bauds.h"
#include "base/local_time.h"
#include "cli/args.h"
#include "cli/cli_settings.h"
#include "cli/commands.h"
#include "cli/console_init.h"
#include "cli/operator_lines.h"
#include "cli/option_tables.h"
#include "cli/port_text.h"
#include "cli/sim_target.h"
#include "cli/stream_status.h"
#include "cli/terminal_output.h"
#include "cli/update_plan.h"
#include "cli/update_summary.h"
#include "protocol/frame.h"
#include "protocol/reset_sequence.h"
#include "protocol/update_run.h"
#include "station/line_station.h"
#include "station/port_station.h"

namespace vantix::cli {

using namespace station;

namespace {

// How often the progress rows are brought up to date.
constexpr auto kDrawPause = std::chrono::milliseconds(20);

// The named sequences come from the same table for every caller, so a sequence added to
// NamedResetSequences shows up in the help without a change here.
void PrintResetHelp(std::FILE* to)
{
    std::fprintf(to, "Reset sequences (--reset):\n");
    for (const SNamedResetSequence& named : NamedResetSequences()) {
        std::fprintf(to, "  %-10s  %s\n", named.name, named.wiring);
        // The steps get a second line only when there are some: the test looks at the first
        // character, so steps must be an empty string and not null when there are none. The empty
        // name is padded to ten columns, which puts the steps right under the wiring.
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
                 "       vantix update --station STATION.ini [OPTIONS]\n"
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
                 "  --erase-timeout S   each try of the erase (it goes out up to three times)\n"
                 "                      waits at most S seconds for its answer, for boards known\n"
                 "                      to erase fast (default 0: the protocol's own rule, about\n"
                 "                      15 s for each KiB of the image and 15 s more; never\n"
                 "                      longer than that)\n"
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
                 "                      output, the log then going to standard error), a\n"
                 "                      refused one too; FILE is a regular file or a terminal;\n"
                 "                      the record is described in docs/report.md. While FILE\n"
                 "                      takes no record (a full disk), the station takes no\n"
                 "                      new board and keeps the records; they are written\n"
                 "                      once it can, or told on standard error at the end\n"
                 "  --station FILE      run the line station FILE sets up (an INI file with one\n"
                 "                      [station] section: image, ports, presence, report ...;\n"
                 "                      see the README): board after board on each of its\n"
                 "                      ports, the image read and checked once and those bytes\n"
                 "                      sent to every board. The options here override it\n"
                 "  --crc HEX8          the image must have this CRC (as the log shows it);\n"
                 "                      another file is refused before the first board\n"
                 "  --serials none|ask  ask: each board's serial number is read as a line of\n"
                 "                      standard input (a barcode scanner's) before its update,\n"
                 "                      and kept in its record\n"
                 "  --stop-after-failures N\n"
                 "                      a port that fails N boards in a row is stopped, with a\n"
                 "                      message to check the fixture and the image (default 0:\n"
                 "                      never)\n"
                 "  --log-dir DIR       each board's log also goes to a file of its own in DIR,\n"
                 "                      named after its serial number (or port and board) and\n"
                 "                      the time; its record names it\n"
                 "  --station-id NAME   the station's name in every record (default: the host\n"
                 "                      name)\n"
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
                 kEnvCom, BaudRatesText().c_str(), EnvironmentOf("baud"), kDefaultBaud, SLineSetup::kSingleUpdateLinkTimeoutS,
                 EnvironmentOf("key"), EnvironmentOf("preamble"));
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

// "12:03:04.125 > 01 A1 01 A1": a time stamp, the direction, the bytes in hexadecimal.
std::string WireText(bool sent, const uint8_t* bytes, size_t count)
{
    // One reading of the clock serves for both the seconds and the milliseconds. With two readings
    // the second could change in between, and a line would carry the milliseconds of the next
    // second.
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    LocalTime(seconds, local);
    // The text takes 14 characters, as in "12:03:04.125 >", and its closing zero, well within the
    // 32.
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d %c", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(ms), sent ? '>' : '<');
    std::string text = stamp;
    // Each byte adds exactly three characters, a blank and two digits, so A1 becomes " A1" and the
    // four bytes of hex hold it with the closing zero. With a count of 0 the line ends after the
    // direction sign.
    for (size_t i = 0; i < count; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
        text += hex;
    }
    return text;
}

// Every station of the command speaks through a terminal output of its own.
CTerminalOutput& Terminal(const SPortStation& station) { return static_cast<CTerminalOutput&>(*station.output); }

// A line on standard error, with StreamLock held: above the progress rows, where they are drawn.
void SayOnStandardError(CProgressBoard* board, const std::string& line)
{
    // In this order: each text says where the cursor goes from the last.
    std::string text = board ? board->EraseText() : "";
    text += line;
    if (board) text += board->DrawText(true);
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

// One command's line station, from the checks before any port is opened to
// the summary at the end; the station's news on the terminal.
class CUpdateCommand : public ILineFront {
public:
    explicit CUpdateCommand(SUpdatePlan plan)
        : m_plan(std::move(plan)), m_logStream(m_plan.setup.report == "-" ? stderr : stdout)
    {
    }
    ~CUpdateCommand() override;
    int Run();

    std::unique_ptr<IStationOutput> PortOutput(const std::string& port) override;
    void PortReady(SPortStation& station) override;
    void StationNotice(MessageKind kind, const std::string& text) override;
    void SerialWanted(const std::string& port, uint32_t board) override;

private:
    StepEnd StartStation();
    void ReadStandardInput();
    void AwaitStations();
    int SumUp();

    SUpdatePlan m_plan;
    std::FILE* m_logStream;  // standard error when the records take standard output
    std::unique_ptr<CSimTarget> m_simTarget;
    CProgressBoard m_board{0};
    bool m_several = false;
    bool m_drawProgress = false;
    std::shared_ptr<SInputFeed> m_input = std::make_shared<SInputFeed>();
    std::unique_ptr<CLineStation> m_station;
};

CUpdateCommand::~CUpdateCommand()
{
    std::lock_guard<std::mutex> hold(m_input->lock);
    m_input->station = nullptr;
    std::lock_guard<std::mutex> streams(CTerminalOutput::StreamLock());
    m_input->board = nullptr;
}

int CUpdateCommand::Run()
{
    if (StepEnd end = StartStation()) return *end;
    AwaitStations();
    return SumUp();
}

// The target bytes and the image are checked and the image pinned, the
// report opened and the stations started; target bytes or an image that
// every run would refuse are told once, before any port.
StepEnd CUpdateCommand::StartStation()
{
    if (m_plan.sim) {
        m_simTarget = std::make_unique<CSimTarget>(m_plan.setup.settings);
        std::string error;
        if (!m_simTarget->Start(&error)) {
            std::fprintf(stderr, "error: simulated device: %s\n", error.c_str());
            return kExitPortFailed;
        }
        m_plan.setup.ports.push_back(m_simTarget->DevicePath());
    }
    m_several = m_plan.setup.ports.size() > 1 || m_plan.setup.watch;
    m_drawProgress = !m_plan.quiet && IsTerminal(stderr);
    if (m_drawProgress) {
        std::lock_guard<std::mutex> streams(CTerminalOutput::StreamLock());
        m_input->board = &m_board;
    }
    CatchInterrupts();
    m_station = std::make_unique<CLineStation>(m_plan.setup, *this);
    CTerminalOutput::SOptions options;
    options.resultOnly = m_plan.quiet;
    CTerminalOutput loadOutput(m_logStream, stderr, options);
    std::string error;
    switch (m_station->Start(loadOutput, &error)) {
    case CLineStation::StartEnd::Started: break;
    case CLineStation::StartEnd::TargetRefused:
        loadOutput.Flush();
        TellPortTextRefused("vantix update", m_plan.setup.target);
        if (LooksLikeSerialDevice(m_plan.setup.target)) loadOutput.ShowMessage(MessageKind::Info, m_plan.deviceInTarget);
        loadOutput.Flush();
        return FinishOutput("vantix update", kExitRefused, loadOutput.LogLoss(), loadOutput.MessageLoss());
    case CLineStation::StartEnd::ImageRefused:
        loadOutput.Flush();
        return FinishOutput("vantix update", kExitRefused, loadOutput.LogLoss(), loadOutput.MessageLoss());
    case CLineStation::StartEnd::Refused:
        std::fprintf(stderr, "vantix update: %s\n", error.c_str());
        return kExitUsage;
    }
    if (m_plan.setup.presence == BoardPresence::Operator || m_plan.setup.askSerials) ReadStandardInput();
    if (m_plan.setup.watch) {
        std::fprintf(stderr, "note: watching for serial ports%s; Ctrl-C ends\n",
                     m_plan.setup.match ? (" of " + PortMatchText(*m_plan.setup.match)).c_str() : "");
    }
    return std::nullopt;
}

void CUpdateCommand::ReadStandardInput()
{
    m_input->station = m_station.get();
    const bool typed = m_drawProgress && FollowsTypedLines(stdin, stderr);
    if (typed) {
        std::lock_guard<std::mutex> streams(CTerminalOutput::StreamLock());
        m_board.FollowTypedLines([input = m_input] { return ReadWaitingLines(*input); });
    }
    std::thread([input = m_input, typed] {
        const auto take = [&](const std::string& line) {
            std::lock_guard<std::mutex> hold(input->lock);
            if (input->station && !input->station->OperatorWord(line)) {
                std::lock_guard<std::mutex> streams(CTerminalOutput::StreamLock());
                SayOnStandardError(input->board, "note: no board waits for a line now; this one is not taken\n");
            }
        };
        if (typed) ReadTypedLines(*input, take);
        else ReadLines(take);
        std::lock_guard<std::mutex> hold(input->lock);
        if (input->station) input->station->NoMoreWords();
    }).detach();
}

// Every port of the command speaks through a terminal output of its own.
std::unique_ptr<IStationOutput> CUpdateCommand::PortOutput(const std::string& port)
{
    CTerminalOutput::SOptions options;
    if (m_several) options.linePrefix.append("[").append(port).append("] ");
    options.showTraces = m_plan.verbose;
    options.resultOnly = m_plan.quiet;
    options.boardLinesOnly = m_plan.quiet && (m_plan.setup.boardAfterBoard || m_plan.setup.watch);
    options.progressBar = m_drawProgress;
    options.port = port;
    options.board = &m_board;
    {
        std::lock_guard<std::mutex> streams(CTerminalOutput::StreamLock());
        options.boardRow = m_board.AddRow();
    }
    options.progressTenths = !options.resultOnly && !IsTerminal(stderr);
    return std::make_unique<CTerminalOutput>(m_logStream, stderr, options);
}

void CUpdateCommand::PortReady(SPortStation& station)
{
    if (!m_plan.verbose) return;
    CTerminalOutput* out = &Terminal(station);
    station.run->Port().SetWireTap([out](bool sent, const uint8_t* bytes, size_t count) { out->WireLine(WireText(sent, bytes, count)); });
}

// Said at once, on standard error: a report that takes no records, an image file changed on disk.
void CUpdateCommand::StationNotice(MessageKind kind, const std::string& text)
{
    std::lock_guard<std::mutex> streams(CTerminalOutput::StreamLock());
    const char* word = kind == MessageKind::Error ? "error" : kind == MessageKind::Warning ? "warning" : "note";
    SayOnStandardError(m_input->board, std::string(word) + ": " + text + "\n");
}

void CUpdateCommand::SerialWanted(const std::string& port, uint32_t board)
{
    for (SPortStation* station : m_station->Ports()) {
        if (station->name != port) continue;
        // Only this port is asked until it has its number: the prompt says where a number goes.
        station->output->ShowMessage(MessageKind::Info, "board " + std::to_string(board) + " on " + port +
                                                            ": scan or type its serial number, then press Enter; "
                                                            "the next number goes to " + port);
        return;
    }
}

// Until every station has ended (a watch: until it is stopped), with
// Ctrl-C as the STOP button for every port at once.
void CUpdateCommand::AwaitStations()
{
    const bool showSteps = m_several || m_plan.setup.boardAfterBoard;
    while (!m_station->Ended()) {
        if (Interrupted()) m_station->RequestStop();
        if (m_drawProgress)
            for (SPortStation* s : m_station->Ports()) Terminal(*s).SetActivity(ActivityText(*s, showSteps));
        std::this_thread::sleep_for(kDrawPause);
    }
    m_station->Wait();
    for (SPortStation* s : m_station->Ports()) {
        Terminal(*s).EndProgress();
        s->output->Flush();
    }
    std::lock_guard<std::mutex> streams(CTerminalOutput::StreamLock());
    m_input->board = nullptr;
}

int CUpdateCommand::SumUp()
{
    const std::vector<SPortStation*> stations = m_station->Ports();
    const bool boardAfterBoard = m_plan.setup.boardAfterBoard || m_plan.setup.watch;
    BoardEnd worstEnd = BoardEnd::Passed;
    for (const SPortStation* s : stations) worstEnd = std::max(worstEnd, s->worstEnd.load());
    int worst = ExitCodeOf(worstEnd);
    if (m_simTarget && worst == kExitOk && !m_simTarget->ConfirmImage(*stations.front()->run, stderr))
        worst = kExitRunFailed;
    // A watch that saw no port has no table to show.
    if (m_plan.setup.watch && stations.empty()) std::fprintf(stderr, "note: no serial port appeared\n");
    else if (boardAfterBoard) PrintBoardSummary(stations, m_logStream);
    else if (m_several) PrintSummary(stations);

    SStreamLoss outSeen, errSeen;
    for (const SPortStation* s : stations) {
        if (!outSeen.lost) outSeen = Terminal(*s).LogLoss();
        if (!errSeen.lost) errSeen = Terminal(*s).MessageLoss();
    }
    // A last try; what the file still does not take is not lost silently.
    record::CReportSink& report = m_station->Report();
    report.WriteKept();
    if (const std::vector<std::string> kept = report.Kept(); !kept.empty()) {
        std::fprintf(stderr, "error: %zu record(s) could not be written to the report %s; here they are:\n",
                     kept.size(), m_plan.setup.report->c_str());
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
    // Before any word, even a usage error's: the file named is the image. A
    // command line that does not parse is looked at whole, as its parse ends
    // at the error.
    const std::vector<std::string> named = args.Error().empty() ? args.Positionals()
                                                                : std::vector<std::string>(argv, argv + argc);
    for (const std::string& file : named)
        if (StepEnd end = RefuseStreamsIntoImage(file)) return *end;
    if (args.UnknownOption()) return UnknownNameError("vantix update", args.Error());
    if (!args.Error().empty()) return UsageErrorLine("vantix update", args.Error());
    if (args.Has("help")) {
        PrintUpdateUsage(stdout);
        return FinishOutput("vantix update", kExitOk);
    }
    SUpdatePlan plan;
    if (StepEnd end = ParseUpdatePlan(args, plan)) return *end;
    return CUpdateCommand(std::move(plan)).Run();
}

}  // namespace vantix::cli
