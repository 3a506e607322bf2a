// wine-serial-peer: the far end of a serial line for test programs that run
// under Wine, where no pseudo-terminal can be made. This native program makes
// two and maps them into the Wine prefix as COM ports
// ($WINEPREFIX/dosdevices/comN -> /dev/pts/M):
//
//   data port     the line under test: the program opens it as its serial port
//   control port  a text line on which the program tells this daemon what the
//                 far end of the data line does
//
// Usage:
//   wine-serial-peer -- program [args...]
//       Runs the program with VANTIX_PEER_DATA_PORT and VANTIX_PEER_CONTROL_PORT
//       naming the two ports ("COM20", "COM21"), serves it until it ends and
//       exits with its exit code (128 + signal when it was killed). The test
//       wrapper of the Windows build.
//   wine-serial-peer
//       Serves until SIGINT or SIGTERM. Prints "DATA CONTROL" (the two COM
//       names) on standard output once ready, for hands-on use.
// WINEPREFIX names the prefix; its dosdevices directory is made if missing.
// Natively a program reaches the ports through the same links, which is how
// the native build tests this daemon.
//
// COM numbers: pair k is data COM(20+2k), control COM(21+2k), k = 0..99. A run
// takes the first pair whose lock file $WINEPREFIX/vantix-serial-peer/pair-k.lock
// it can flock and holds the lock while it runs, so parallel runs in one
// prefix never share a port; the links of a run that died are replaced by the
// next owner. COM20 to COM219 of a test prefix belong to this daemon.
//
// Control protocol: one command per line ("\n"; a "\r" before it is ignored),
// words separated by blanks, answered by one line: "OK" with an optional
// result, or "ERR" and a reason. Bytes travel as hexadecimal digits.
//
//   PING                  OK wine-serial-peer
//   RESET                 a fresh data line under the same COM name
//   WRITE hex [delayMs]   sends the bytes to the program: now, or delayMs
//                         from now (answered at once)
//   READ max ms           OK hex: what the program wrote, up to max bytes,
//                         waiting at most ms; answers as soon as max have come
//   LINE?                 OK baud bits parity stop: the data line's settings
//                         as the program set them, e.g. "115200 8 N 2"
//                         (parity N O E M S; stop bits 1 or 2)
//   VANISH                the data line goes away as an unplugged adapter
//                         does: its master is closed and its link removed
//   SIM faults baud [check-vectors] [hold-boards] [hold=OFFSET:HEX]...
//                         OK COM: a simulated boot loader (CSimDevice) on a
//                         fresh data line under the same COM name, with a
//                         fault list ("-" for none; "F1/F2/...": a line of
//                         boards) and baud timing (0: off), with check-vectors
//                         refusing MCU images without a vector table
//                         (SSimOptions::checkVectorTable), with hold-boards
//                         the next board of a line coming only on SIMNEXT,
//                         each hold= bytes its MCU flash window holds at the
//                         offset (SSimOptions::flashHeld);
//                         until RESET or VANISH, READ and WRITE are refused
//   SIMNEXT               OK: with hold-boards, the next board comes on the line
//   SIMREPORT stops ms    OK NAME=VALUE...: the simulated device's report once
//                         it has answered that many stop packets, or after
//                         ms; the image, the transcript and the MCU flash
//                         window are written to files whose paths the answer
//                         names (image=, transcript=, flash=), overwritten by
//                         the next SIMREPORT
//   LINES n               OK COM COM...: n data lines in all (1 to 17), the
//                         first the data port, the others COM220 to COM255
//                         claimed as the pairs are (lock files line-N.lock);
//                         lines beyond n go away
//   ON i COMMAND ...      the command on data line i (0: the data port), as
//                         LINES named them: "ON 2 SIM - 0", "ON 2 SIMREPORT 1 5000"
//   HELP                  OK and the usage of every command
//
// Adding a command: write a member of CPeerDaemon taking the command's words
// and returning its answer (Ok(...) or Err(...)), and add a row to kCommands;
// a command on a data line acts on Line(), the one ON chose. The daemon is
// single-threaded; a command that must keep the data line busy (a simulated
// device) adds the data master's descriptor to the poll set of Serve() rather
// than blocking in its handler.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "sim/sim_device.h"
#include "support/peer_protocol.h"
#include "support/session_holder.h"
#include "support/pty_master.h"

namespace vantix::test {
namespace {

using Clock = std::chrono::steady_clock;
using Words = std::vector<std::string>;

constexpr int kFirstPort = 20;
constexpr int kPairs = 100;
// The further data lines of LINES: after the pairs' COM numbers, up to the
// last that Windows programs commonly take.
constexpr int kFirstExtraLine = 220;
constexpr int kLastExtraLine = 255;
constexpr long kMaxLines = 17;
constexpr size_t kMaxReadBytes = 65536;
constexpr long kMaxWaitMs = 600000;

volatile sig_atomic_t g_stopSignal = 0;

void OnStopSignal(int signal) { g_stopSignal = signal; }
void OnChildSignal(int) {}  // only to wake poll()

[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool ParseNumber(const std::string& word, long low, long high, long& value)
{
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc{} && end == word.data() + word.size() && value >= low && value <= high;
}

std::string Ok(const std::string& result = {}) { return result.empty() ? "OK" : "OK " + result; }
std::string Err(const std::string& reason) { return "ERR " + reason; }

class CPeerDaemon {
public:
    explicit CPeerDaemon(const std::string& prefix);
    ~CPeerDaemon();
    CPeerDaemon(const CPeerDaemon&) = delete;
    CPeerDaemon& operator=(const CPeerDaemon&) = delete;

    std::string DataPort() const { return "COM" + std::to_string(DataNumber()); }
    std::string ControlPort() const { return "COM" + std::to_string(DataNumber() + 1); }
    int ControlFd() const { return m_control->Fd(); }
    std::string DataSlave() const { return m_lines.front().data->SlavePath(); }
    std::string ControlSlave() const { return m_control->SlavePath(); }

    // Reads what the program sent on the control line and answers every
    // complete command in it.
    void OnControlReadable();
    void FlushLateWrites();
    // Until the next late write is due; -1 when none waits.
    int MsUntilLateWrite() const;

    // Commands.
    std::string Ping(const Words& args);
    std::string ResetData(const Words& args);
    std::string WriteData(const Words& args);
    std::string ReadData(const Words& args);
    std::string QueryLine(const Words& args);
    std::string VanishData(const Words& args);
    std::string StartSim(const Words& args);
    std::string SimReport(const Words& args);
    std::string NextBoard(const Words& args);
    std::string SetLines(const Words& args);
    std::string OnLine(const Words& args);
    std::string Help(const Words& args);

private:
    struct SLateWrite {
        Clock::time_point due;
        std::vector<uint8_t> bytes;
    };
    // One data line: its COM number, its pseudo-terminal or the simulated
    // device serving it in its place, and the bytes still to be written.
    struct SDataLine {
        int number = 0;
        int lockFd = -1;  // a further line's claim on its COM number
        std::unique_ptr<CPtyMaster> data;
        std::unique_ptr<CSessionHolder> dataSession;
        std::unique_ptr<CSimDevice> sim;
        std::unique_ptr<CSessionHolder> simSession;
        std::vector<SLateWrite> lateWrites;
    };

    int DataNumber() const { return kFirstPort + 2 * m_pair; }
    std::string LinkPath(int number) const { return m_dosdevices + "/com" + std::to_string(number); }
    void ClaimPair();
    // A further line's COM number, claimed for as long as the line exists; -1 when all are taken.
    int ClaimExtraNumber(int& lockFd);
    void SetLink(int number, const std::string& target);
    std::string Dispatch(const std::string& line);
    SDataLine& Line() { return m_lines[m_current]; }
    // A fresh pseudo-terminal for the line under its COM name.
    void FreshData(SDataLine& line);
    void DropLine(SDataLine& line);

    std::string m_dosdevices;
    std::string m_lockDir;
    int m_pair = -1;
    int m_lockFd = -1;
    std::unique_ptr<CPtyMaster> m_control;
    std::unique_ptr<CSessionHolder> m_controlSession;
    // Held open so that the control master never sees a hang-up, which would
    // make poll() spin while no program has the port open.
    int m_controlSlaveFd = -1;
    std::vector<SDataLine> m_lines;  // the data port first
    size_t m_current = 0;            // the line a command acts on
    std::string m_input;
};

struct SCommand {
    const char* name;
    const char* usage;
    size_t minArgs;
    size_t maxArgs;
    std::string (CPeerDaemon::*run)(const Words& args);
};

const SCommand kCommands[] = {
    {"PING", "PING", 0, 0, &CPeerDaemon::Ping},
    {"RESET", "RESET", 0, 0, &CPeerDaemon::ResetData},
    {"WRITE", "WRITE hex [delayMs]", 1, 2, &CPeerDaemon::WriteData},
    {"READ", "READ max ms", 2, 2, &CPeerDaemon::ReadData},
    {"LINE?", "LINE?", 0, 0, &CPeerDaemon::QueryLine},
    {"VANISH", "VANISH", 0, 0, &CPeerDaemon::VanishData},
    {"SIM", "SIM faults|-|board/board/... baudTiming [check-vectors] [hold-boards] [hold=OFFSET:HEX]...", 2, 12,
     &CPeerDaemon::StartSim},
    {"SIMNEXT", "SIMNEXT", 0, 0, &CPeerDaemon::NextBoard},
    {"SIMREPORT", "SIMREPORT stops ms", 2, 2, &CPeerDaemon::SimReport},
    {"LINES", "LINES n", 1, 1, &CPeerDaemon::SetLines},
    {"ON", "ON line COMMAND [args...]", 2, 8, &CPeerDaemon::OnLine},
    {"HELP", "HELP", 0, 0, &CPeerDaemon::Help},
};

void MakeDirectory(const std::string& path)
{
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) Fail("mkdir " + path);
}

CPeerDaemon::CPeerDaemon(const std::string& prefix)
    : m_dosdevices(prefix + "/dosdevices"), m_lockDir(prefix + "/vantix-serial-peer")
{
    MakeDirectory(prefix);
    MakeDirectory(m_dosdevices);
    MakeDirectory(m_lockDir);
    ClaimPair();
    m_control = std::make_unique<CPtyMaster>();
    m_controlSession = std::make_unique<CSessionHolder>(m_control->SlavePath());
    m_controlSlaveFd = ::open(m_control->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_controlSlaveFd < 0) Fail("open " + m_control->SlavePath());
    SetLink(DataNumber() + 1, m_control->SlavePath());
    m_lines.emplace_back();
    m_lines.front().number = DataNumber();
    FreshData(m_lines.front());
}

CPeerDaemon::~CPeerDaemon()
{
    while (m_lines.size() > 1) {
        DropLine(m_lines.back());
        m_lines.pop_back();
    }
    m_lines.front().sim.reset();
    // The pair is still ours (the lock is held), so its links go unconditionally.
    ::unlink(LinkPath(DataNumber()).c_str());
    ::unlink(LinkPath(DataNumber() + 1).c_str());
    if (m_controlSlaveFd >= 0) ::close(m_controlSlaveFd);
    if (m_lockFd >= 0) ::close(m_lockFd);
}

void CPeerDaemon::ClaimPair()
{
    for (int pair = 0; pair < kPairs; ++pair) {
        const std::string lock = m_lockDir + "/pair-" + std::to_string(pair) + ".lock";
        const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) Fail("open " + lock);
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_pair = pair;
            m_lockFd = fd;
            return;
        }
        ::close(fd);
    }
    throw std::runtime_error("all " + std::to_string(kPairs) + " COM port pairs of the prefix are in use");
}

int CPeerDaemon::ClaimExtraNumber(int& lockFd)
{
    for (int number = kFirstExtraLine; number <= kLastExtraLine; ++number) {
        const std::string lock = m_lockDir + "/line-" + std::to_string(number) + ".lock";
        const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) Fail("open " + lock);
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            lockFd = fd;
            return number;
        }
        ::close(fd);
    }
    return -1;
}

void CPeerDaemon::FreshData(SDataLine& line)
{
    line.lateWrites.clear();
    line.sim.reset();
    line.simSession.reset();
    line.data = std::make_unique<CPtyMaster>();
    line.dataSession = std::make_unique<CSessionHolder>(line.data->SlavePath());
    SetLink(line.number, line.data->SlavePath());
}

void CPeerDaemon::DropLine(SDataLine& line)
{
    line.sim.reset();
    line.simSession.reset();
    line.data.reset();
    line.dataSession.reset();
    ::unlink(LinkPath(line.number).c_str());
    if (line.lockFd >= 0) ::close(line.lockFd);
    line.lockFd = -1;
}

// Replaces the link in one step, so that Wine never finds the port missing.
void CPeerDaemon::SetLink(int number, const std::string& target)
{
    const std::string staged = m_lockDir + "/com" + std::to_string(number) + ".link";
    ::unlink(staged.c_str());
    if (::symlink(target.c_str(), staged.c_str()) != 0) Fail("symlink " + staged);
    if (::rename(staged.c_str(), LinkPath(number).c_str()) != 0) Fail("rename to " + LinkPath(number));
}

void CPeerDaemon::OnControlReadable()
{
    char chunk[1024];
    for (;;) {
        const ssize_t n = ::read(ControlFd(), chunk, sizeof chunk);
        if (n <= 0) break;
        m_input.append(chunk, static_cast<size_t>(n));
    }
    for (size_t end; (end = m_input.find('\n')) != std::string::npos;) {
        std::string line = m_input.substr(0, end);
        m_input.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (SplitWords(line).empty()) continue;
        const std::string answer = Dispatch(line) + "\n";
        m_control->Write(std::vector<uint8_t>(answer.begin(), answer.end()));
    }
}

std::string CPeerDaemon::Dispatch(const std::string& line)
{
    Words words = SplitWords(line);
    const std::string name = words.front();
    words.erase(words.begin());
    for (const SCommand& command : kCommands) {
        if (name != command.name) continue;
        if (words.size() < command.minArgs || words.size() > command.maxArgs)
            return Err(std::string("usage: ") + command.usage);
        return (this->*command.run)(words);
    }
    return Err("unknown command " + name);
}

void CPeerDaemon::FlushLateWrites()
{
    const auto now = Clock::now();
    for (SDataLine& line : m_lines) {
        std::vector<SLateWrite>& late = line.lateWrites;
        // In the order they fall due; equal times keep the order they were asked in.
        std::stable_sort(late.begin(), late.end(), [](const SLateWrite& a, const SLateWrite& b) { return a.due < b.due; });
        while (!late.empty() && late.front().due <= now) {
            line.data->Write(late.front().bytes);
            late.erase(late.begin());
        }
    }
}

int CPeerDaemon::MsUntilLateWrite() const
{
    std::optional<Clock::time_point> first;
    for (const SDataLine& line : m_lines)
        for (const SLateWrite& w : line.lateWrites) first = first ? std::min(*first, w.due) : w.due;
    return first ? RemainingMs(*first) : -1;
}

std::string CPeerDaemon::Ping(const Words&) { return Ok("wine-serial-peer"); }

std::string CPeerDaemon::ResetData(const Words&)
{
    FreshData(Line());
    return Ok();
}

std::string CPeerDaemon::WriteData(const Words& args)
{
    std::vector<uint8_t> bytes;
    if (!FromHex(args[0], bytes)) return Err("bad hex");
    if (Line().sim) return Err("a simulated device serves the data line");
    long delayMs = 0;
    if (args.size() > 1 && !ParseNumber(args[1], 0, kMaxWaitMs, delayMs)) return Err("bad delay");
    if (!Line().data->IsOpen()) return Err("the data line has vanished");
    if (delayMs > 0) {
        Line().lateWrites.push_back({Clock::now() + std::chrono::milliseconds(delayMs), std::move(bytes)});
        return Ok();
    }
    return Line().data->Write(bytes) ? Ok() : Err("write failed");
}

std::string CPeerDaemon::ReadData(const Words& args)
{
    long max = 0;
    long ms = 0;
    if (!ParseNumber(args[0], 1, kMaxReadBytes, max) || !ParseNumber(args[1], 0, kMaxWaitMs, ms))
        return Err("bad count or time");
    if (Line().sim) return Err("a simulated device serves the data line");
    if (!Line().data->IsOpen()) return Err("the data line has vanished");
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    std::vector<uint8_t> bytes;
    // Late writes fall due while this waits; it reads in slices between them.
    for (;;) {
        FlushLateWrites();
        const int left = RemainingMs(deadline);
        const int untilLate = MsUntilLateWrite();
        const int slice = untilLate >= 0 ? std::min(left, untilLate) : left;
        const auto sliceEnd = Clock::now() + std::chrono::milliseconds(slice);
        const std::vector<uint8_t> chunk = Line().data->Read(static_cast<size_t>(max) - bytes.size(), slice);
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        if (bytes.size() >= static_cast<size_t>(max) || left == 0) break;
        if (Clock::now() < sliceEnd) {
            // Ended early: no one holds the data line open.
            if (untilLate < 0) break;
            std::this_thread::sleep_until(sliceEnd);
        }
    }
    return Ok(ToHex(bytes));
}

std::string CPeerDaemon::QueryLine(const Words&)
{
    SLineSettings line;
    if (!Line().data->Line(line)) return Err("the data line has vanished");
    return Ok(FormatLine(line));
}

std::string CPeerDaemon::VanishData(const Words&)
{
    SDataLine& line = Line();
    line.lateWrites.clear();
    line.sim.reset();  // closes its line
    line.simSession.reset();
    line.data->Close();
    line.dataSession.reset();
    ::unlink(LinkPath(line.number).c_str());
    return Ok();
}

std::string CPeerDaemon::StartSim(const Words& args)
{
    // "F1/F2/F3": a line of boards, each with its own faults.
    std::vector<std::vector<SSimFault>> boards;
    std::string error;
    for (size_t start = 0, end; args[0].find('/') != std::string::npos && start <= args[0].size(); start = end + 1) {
        end = std::min(args[0].find('/', start), args[0].size());
        const auto board = ParseSimFaultList(args[0].substr(start, end - start), &error);
        if (!board) return Err(error);
        boards.push_back(*board);
    }
    const auto faults = boards.empty() ? ParseSimFaultList(args[0], &error)
                                       : std::optional<std::vector<SSimFault>>(std::vector<SSimFault>{});
    if (!faults) return Err(error);
    long baud = 0;
    if (!ParseNumber(args[1], 0, 100000000, baud)) return Err("bad baud timing");
    bool checkVectors = false, holdBoards = false;
    std::vector<SSimHeld> held;
    for (size_t i = 2; i < args.size(); ++i) {
        SSimHeld bytes;
        if (args[i] == "check-vectors") checkVectors = true;
        else if (args[i] == "hold-boards") holdBoards = true;
        else if (ParseHeldFlash(args[i], bytes)) held.push_back(std::move(bytes));
        else return Err("unknown option '" + args[i].substr(0, 40) + "'");
    }
    SDataLine& line = Line();
    line.lateWrites.clear();
    line.sim.reset();
    line.simSession.reset();
    SSimOptions options;
    options.faults = *faults;
    options.boards = boards;
    options.boardSwapMs = 1200;  // longer than a station needs to see a board gone
    options.baudTiming = static_cast<uint32_t>(baud);
    options.checkVectorTable = checkVectors;
    options.holdNextBoard = holdBoards;
    options.flashHeld = std::move(held);
    auto sim = std::make_unique<CSimDevice>(options);
    if (!sim->StartOnPty(&error)) return Err(error);
    line.simSession = std::make_unique<CSessionHolder>(sim->DevicePath());
    line.sim = std::move(sim);
    SetLink(line.number, line.sim->DevicePath());
    return Ok("COM" + std::to_string(line.number));
}

std::string CPeerDaemon::NextBoard(const Words&)
{
    if (!Line().sim) return Err("no simulated device: SIM first");
    return Line().sim->LetNextBoardIn() ? Ok() : Err("no board is waiting to come on the line");
}

std::string CPeerDaemon::SimReport(const Words& args)
{
    long stops = 0;
    long ms = 0;
    if (!ParseNumber(args[0], 0, 1000000, stops) || !ParseNumber(args[1], 0, kMaxWaitMs, ms))
        return Err("bad count or time");
    if (!Line().sim) return Err("no simulated device: SIM first");
    if (stops > 0) Line().sim->WaitForStop(static_cast<int>(ms), static_cast<uint32_t>(stops));
    const SSimReport report = Line().sim->Report();
    const std::string base = m_lockDir + "/sim-" + std::to_string(m_pair) +
                             (m_current ? "-line" + std::to_string(m_current) : std::string());
    const SSimReportFiles files = {base + "-image.bin", base + "-transcript.txt", base + "-flash.bin"};
    std::FILE* image = std::fopen(files.image.c_str(), "wb");
    std::FILE* transcript = std::fopen(files.transcript.c_str(), "w");
    std::FILE* flash = std::fopen(files.flash.c_str(), "wb");
    bool written = image && transcript && flash;
    const auto writeAll = [&](const std::vector<uint8_t>& bytes, std::FILE* to) {
        if (written && !bytes.empty()) written = std::fwrite(bytes.data(), 1, bytes.size(), to) == bytes.size();
    };
    writeAll(report.session.image, image);
    writeAll(report.flash.bytes, flash);
    for (const std::string& line : report.transcript)
        if (written) written = std::fprintf(transcript, "%s\n", line.c_str()) > 0;
    for (std::FILE* file : {image, transcript, flash})
        if (file && std::fclose(file) != 0) written = false;
    if (!written) return Err("cannot write " + base + "-*");
    return Ok(FormatSimReport(report, files));
}

std::string CPeerDaemon::SetLines(const Words& args)
{
    long count = 0;
    if (!ParseNumber(args[0], 1, kMaxLines, count)) return Err("from 1 to " + std::to_string(kMaxLines) + " lines");
    while (m_lines.size() > static_cast<size_t>(count)) {
        DropLine(m_lines.back());
        m_lines.pop_back();
    }
    while (m_lines.size() < static_cast<size_t>(count)) {
        SDataLine line;
        line.number = ClaimExtraNumber(line.lockFd);
        if (line.number < 0) return Err("every COM number from " + std::to_string(kFirstExtraLine) + " to " +
                                        std::to_string(kLastExtraLine) + " is in use");
        FreshData(line);
        m_lines.push_back(std::move(line));
    }
    m_current = std::min(m_current, m_lines.size() - 1);
    std::string names;
    for (const SDataLine& line : m_lines) names += (names.empty() ? "COM" : " COM") + std::to_string(line.number);
    return Ok(names);
}

std::string CPeerDaemon::OnLine(const Words& args)
{
    long index = 0;
    if (!ParseNumber(args[0], 0, static_cast<long>(m_lines.size()) - 1, index))
        return Err("no data line " + args[0] + " (LINES makes them)");
    if (args[1] == "ON" || args[1] == "LINES") return Err(args[1] + " acts on the whole daemon");
    std::string command;
    for (size_t i = 1; i < args.size(); ++i) command += (i > 1 ? " " : "") + args[i];
    m_current = static_cast<size_t>(index);
    const std::string answer = Dispatch(command);
    m_current = 0;
    return answer;
}

std::string CPeerDaemon::Help(const Words&)
{
    std::string usage;
    for (const SCommand& command : kCommands) usage += std::string(usage.empty() ? "" : "; ") + command.usage;
    return Ok(usage);
}

void Install(int signal, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a signal must wake poll()
    ::sigaction(signal, &action, nullptr);
}

int ExitCodeOf(int status)
{
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

pid_t StartProgram(char** argv, const CPeerDaemon& daemon)
{
    const pid_t child = ::fork();
    if (child < 0) Fail("fork");
    if (child == 0) {
        ::setenv(kEnvPeerDataPort, daemon.DataPort().c_str(), 1);
        ::setenv(kEnvPeerControlPort, daemon.ControlPort().c_str(), 1);
        ::execvp(argv[0], argv);
        std::fprintf(stderr, "wine-serial-peer: cannot run %s: %s\n", argv[0], std::strerror(errno));
        ::_exit(127);
    }
    return child;
}

// Answers commands until the program ends (or, without one, until a stop
// signal); returns the exit code.
int Serve(CPeerDaemon& daemon, pid_t child)
{
    bool forwarded = false;
    for (;;) {
        if (child > 0) {
            int status = 0;
            if (::waitpid(child, &status, WNOHANG) == child) return ExitCodeOf(status);
            if (g_stopSignal && !forwarded) {
                ::kill(child, g_stopSignal);
                forwarded = true;
            }
        } else if (g_stopSignal) {
            return 0;
        }
        daemon.FlushLateWrites();
        const int untilLate = daemon.MsUntilLateWrite();
        // Bounded, so that a signal that came just before poll() is not missed for long.
        const int wait = untilLate >= 0 ? std::min(untilLate, 100) : 100;
        pollfd p{daemon.ControlFd(), POLLIN, 0};
        if (::poll(&p, 1, wait) > 0 && (p.revents & POLLIN)) daemon.OnControlReadable();
    }
}

int Run(int argc, char** argv)
{
    char** program = nullptr;
    if (argc > 1) {
        if (std::strcmp(argv[1], "--") != 0 || argc < 3) {
            std::fprintf(stderr, "usage: wine-serial-peer [-- program [args...]]   (WINEPREFIX names the prefix)\n");
            return 2;
        }
        program = argv + 2;
    }
    const char* prefix = std::getenv("WINEPREFIX");
    if (!prefix || !*prefix) {
        std::fprintf(stderr, "wine-serial-peer: WINEPREFIX is not set\n");
        return 2;
    }
    Install(SIGINT, OnStopSignal);
    Install(SIGTERM, OnStopSignal);
    Install(SIGHUP, OnStopSignal);
    Install(SIGCHLD, OnChildSignal);

    CPeerDaemon daemon(prefix);
    std::fprintf(stderr, "wine-serial-peer: data %s -> %s, control %s -> %s\n", daemon.DataPort().c_str(),
                 daemon.DataSlave().c_str(), daemon.ControlPort().c_str(), daemon.ControlSlave().c_str());
    if (!program) {
        std::printf("%s %s\n", daemon.DataPort().c_str(), daemon.ControlPort().c_str());
        std::fflush(stdout);
    }
    const pid_t child = program ? StartProgram(program, daemon) : -1;
    return Serve(daemon, child);
}

}  // namespace
}  // namespace vantix::test

int main(int argc, char** argv)
{
    try {
        return vantix::test::Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wine-serial-peer: %s\n", e.what());
        return 125;
    }
}
