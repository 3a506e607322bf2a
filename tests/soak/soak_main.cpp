// vantix_soak: many whole update runs against the simulated boot loader with
// random, seeded faults in every stage, each checked for what must hold
// whatever the device does: success exactly when the device holds the
// image's plain bytes, after a failure a prefix of them, no packet sent while
// an earlier answer may still be on its way, a log that agrees with the
// outcome, and no run longer than its faults can explain.
//
//   vantix_soak [--count N] [--seed S]   N cases from seed S (defaults: 40, 1);
//                                        a failing case is told with its log
//   vantix_soak --case SEED              one case again, with its whole log
//
// A quarter of the cases first start a run in a process of their own
// (`vantix_soak --host ...`), kill it midway and start the checked run at
// once on the same device, as a supervisor restarting a crashed updater would.
//
// Exit status 0 when every case passed, 1 when one did not, 2 for a usage error.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "protocol/update_run.h"
#include "soak/soak_case.h"
#include "support/process_setup.h"
#include "support/recording_output.h"
#include "support/run_process.h"
#include "support/sim_peer.h"
#include "support/temp_dir.h"
#include "support/time_bounds.h"

namespace vantix::test {
namespace {

using Clock = std::chrono::steady_clock;

struct SCaseResult {
    bool succeeded = false;
    std::vector<std::string> problems;
    std::string log;
    std::string device;  // what the simulated device saw, in one line
};


// Starts the case's run in a process of its own and kills it once the
// device has had killAtFrame frames and killDelayMs more.
bool RunAndKill(const SSoakCase& c, ISimPeer& peer, const std::string& file, double slowFactor,
                std::vector<std::string>& problems)
{
    CChildProcess host;
    if (!host.Start(ThisProgramPath(), HostArgs(c, peer.PortName(), file))) {
        problems.push_back("the run to be killed did not start");
        return false;
    }
    const auto start = Clock::now();
    const auto limitMs = static_cast<uint32_t>(20000 * slowFactor);
    while (!host.Ended() && peer.Report(0, 0).framesReceived < c.killAtFrame && MsSince(start) < limitMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(c.killDelayMs));
    host.Kill();
    return true;
}

// `vantix_soak --host PORT FILE PORTTEXT ADMIN`: a case's run alone, to be killed.
int HostRun(char** args)
{
    CRecordingOutput out;
    CUpdateRun run(out);
    SRunChoices choices;
    choices.timing = kSoakRestartTiming;
    choices.path = args[1];
    choices.portText = args[2];
    choices.adminMode = std::strcmp(args[3], "1") == 0;
    if (run.Port().OpenPort(args[0], kTestLine) != 1) return 4;
    run.StartRun(choices);
    run.WaitForRun();
    return run.Outcome().succeeded ? 0 : 1;
}

std::string DeviceText(const SSimReport& d)
{
    return "the device had " + std::to_string(d.framesReceived) + " frames, " + std::to_string(d.sessions) +
           " sessions, " + std::to_string(d.stopsReceived) + " stops, " + std::to_string(d.overtakingFrames) +
           " overtaking frames; its last session " + (d.session.linked ? "linked" : "not linked") + ", " +
           (d.session.erased ? "erased" : "not erased") + ", " + std::to_string(d.session.dataPackets) +
           " data packets, " + (d.session.ended ? "ended" : "not ended");
}

SCaseResult RunCase(const SSoakCase& c, double slowFactor)
{
    SCaseResult result;
    std::unique_ptr<ISimPeer> peer = MakeSimPeer();
    std::string error;
    if (!peer->Start(c.FaultText(), c.baudTiming, &error)) {
        result.problems.push_back("the simulated device did not start: " + error);
        return result;
    }
    CTempDir dir;
    CRecordingOutput out;
    CUpdateRun run(out);
    SRunChoices choices;
    choices.timing = c.Timing();
    choices.portText = c.port;
    choices.path = dir.Write("image.bin", c.file);
    choices.adminMode = c.admin;
    if (c.killAtFrame && !RunAndKill(c, *peer, choices.path, slowFactor, result.problems)) return result;
    if (run.Port().OpenPort(peer->PortName(), kTestLine) != 1) {
        result.problems.push_back("the port " + peer->PortName() + " did not open");
        return result;
    }
    const uint32_t bound = RunBoundMs(c, slowFactor);
    const auto start = Clock::now();
    run.StartRun(choices);
    // A run that hangs is stopped, so that the soak goes on and says so.
    while (run.IsRunActive() && MsSince(start) < 2 * bound + 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    run.RequestStop();
    run.WaitForRun();
    const uint32_t elapsed = MsSince(start);
    const SRunOutcome outcome = run.Outcome();
    const SSimReport device = peer->Report(outcome.succeeded ? 1 : 0, outcome.succeeded ? 5000 : 0);
    result.succeeded = outcome.succeeded;
    result.log = out.LogText();
    result.device = DeviceText(device);
    result.problems = CheckRun(c, outcome, device, result.log, elapsed, bound);
    return result;
}

bool ParseSeed(const char* text, uint64_t& seed)
{
    char* end = nullptr;
    const bool hex = std::strncmp(text, "0x", 2) == 0 || std::strlen(text) == 16;
    seed = std::strtoull(text, &end, hex ? 16 : 10);
    return *text && *end == '\0';
}

int Usage(const char* why)
{
    std::fprintf(stderr, "vantix_soak: %s\nusage: vantix_soak [--count N] [--seed S] | --case SEED\n", why);
    return 2;
}

// Indented under the case's problems, so that one case's log stands apart
// from the next case's lines.
void PrintIndented(const std::string& log)
{
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        size_t lineEnd = end;
        if (lineEnd > at && log[lineEnd - 1] == '\r') --lineEnd;
        std::printf("  | %.*s\n", static_cast<int>(lineEnd - at), log.data() + at);
        at = end + 1;
    }
}

const char* ActionName(const SSimFault& f)
{
    static const char* const kNames[] = {"code", "byte", "silent", "twice", "noise", "noise", "delay", "late", "vanish"};
    if (f.action == SSimFault::Action::Code && f.value == kAckCheckError) return "check error";
    return kNames[static_cast<int>(f.action)];
}

}  // namespace
}  // namespace vantix::test

int main(int argc, char** argv)
{
    using namespace vantix::test;
    PrepareTestProcess();
    if (argc == 6 && std::strcmp(argv[1], "--host") == 0) return HostRun(argv + 2);
    uint32_t count = 40;
    uint64_t runSeed = 1;
    bool single = false;
    uint64_t caseSeed = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return Usage(("'" + arg + "' needs a value or is unknown").c_str());
        const char* value = argv[++i];
        if (arg == "--count") {
            char* end = nullptr;
            count = static_cast<uint32_t>(std::strtoul(value, &end, 10));
            if (!*value || *end || count == 0) return Usage("--count takes a number above 0");
        } else if (arg == "--seed") {
            if (!ParseSeed(value, runSeed)) return Usage("--seed takes a number");
        } else if (arg == "--case") {
            if (!ParseSeed(value, caseSeed)) return Usage("--case takes a case's seed (16 hexadecimal digits)");
            single = true;
        } else {
            return Usage(("unknown option '" + arg + "'").c_str());
        }
    }
    const double slowFactor = SlowRunFactor();

    if (single) {
        const SSoakCase c = MakeSoakCase(caseSeed);
        std::printf("%s\n", c.Describe().c_str());
        const SCaseResult r = RunCase(c, slowFactor);
        std::printf("%s", r.log.c_str());
        if (!r.device.empty()) std::printf("%s\n", r.device.c_str());
        for (const std::string& p : r.problems) std::printf("problem: %s\n", p.c_str());
        std::printf("%s\n", r.problems.empty() ? "passed" : "FAILED");
        return r.problems.empty() ? 0 : 1;
    }

    std::printf("vantix_soak: %u cases from seed %llu\n", count, static_cast<unsigned long long>(runSeed));
    std::fflush(stdout);
    uint32_t succeeded = 0, failedRuns = 0, badCases = 0;
    std::map<std::string, uint32_t> faultsMet;
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < count; ++i) {
        const SSoakCase c = MakeSoakCase(CaseSeed(runSeed, i));
        for (const vantix::SSimFault& f : c.faults) ++faultsMet[ActionName(f)];
        if (c.killAtFrame) ++faultsMet["a killed run before"];
        const SCaseResult r = RunCase(c, slowFactor);
        (r.succeeded ? succeeded : failedRuns) += 1;
        if (!r.problems.empty()) {
            ++badCases;
            std::printf("FAILED case %u, %s\n", i, c.Describe().c_str());
            for (const std::string& p : r.problems) std::printf("  %s\n", p.c_str());
            // A failure that shows only under load may not come back on a
            // replay: its log is told here, where it happened.
            PrintIndented(r.log);
            if (!r.device.empty()) std::printf("  %s\n", r.device.c_str());
            std::printf("  replay: vantix_soak --case %016llX\n", static_cast<unsigned long long>(c.seed));
            std::fflush(stdout);
        }
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    std::printf("vantix_soak: %u cases in %lld s: %u succeeded, %u failed as the device made them, %u broke a rule\n",
                count, static_cast<long long>(seconds), succeeded, failedRuns, badCases);
    std::printf("faults met:");
    for (const auto& [name, n] : faultsMet) std::printf(" %s %u,", name.c_str(), n);
    std::printf("\n");
    return badCases == 0 ? 0 : 1;
}
