// bench_report: vantix report on a large report. Writes a million records
// as the station writes them (the writer's own RunRecordJson), from four
// stations of eight ports each through a shift after shift, with the usual
// mix of results and reasons, then runs `vantix report` on the file as
// text, with --json and with --html, each as a process of its own, and
// prints its time and peak resident memory (wait4's ru_maxrss) against the
// targets: under 5 s and under 200 MiB. The JSON run's record count is
// checked against what was written: a run that miscounts fails.
//
// usage: bench_report VANTIX [--records N] [--keep FILE]
//   --keep FILE  write the report to FILE and leave it there (for a look,
//                or a page of a realistic report)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "record/run_record.h"
#include "support/temp_dir.h"

namespace {

using namespace vantix;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr double kTargetSeconds = 5.0;
constexpr double kTargetMiB = 200.0;

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "bench_report: %s\n", what.c_str());
    std::exit(1);
}

struct SPortLine {
    std::string station;
    std::string port;
    uint32_t board = 0;
    std::chrono::system_clock::time_point clock;
};

// One board's record, as a station of this kind would write it.
record::SRunRecord NextRecord(SPortLine& line, std::mt19937_64& random)
{
    std::uniform_real_distribution<double> uniform(0, 1);
    std::normal_distribution<double> updateMs(8200, 650), waitedMs(3500, 1200);
    record::SRunRecord r;
    r.station = line.station;
    r.operatorName = "operator" + std::to_string(line.station.back() - '0');
    r.port = line.port;
    r.board = ++line.board;
    r.image = "fw/board-2.4.1.bin";
    r.imageSize = 245760;
    r.imageCrc = 0x5A17C3E9;
    r.target = "A1";
    r.waitedMs = static_cast<uint32_t>(std::max(200.0, waitedMs(random)));
    const auto started = line.clock + milliseconds(r.waitedMs);
    // Worse in the small hours, as when a batch of bad boards comes through.
    const int64_t hour = std::chrono::duration_cast<std::chrono::hours>(started.time_since_epoch()).count() % 24;
    const double failing = hour >= 2 && hour < 5 ? 0.09 : 0.025;
    const double pick = uniform(random);
    const uint32_t packet = 1 + static_cast<uint32_t>(random() % 960);
    uint32_t took = static_cast<uint32_t>(std::max(3000.0, updateMs(random)));
    if (pick < 0.003) {
        r.result = "port failed";
        r.reason = "the serial port went away after board " + std::to_string(r.board - 1) +
                   " (No such file or directory)";
        took = 0;
        r.waitedMs = 0;
    } else if (pick < 0.005) {
        r.result = "refused";
        r.stage = "image check";
        r.reason = "target bytes or image refused";
        took = 0;
    } else if (pick < 0.009) {
        r.result = "stopped";
        r.stage = "data";
        r.packet = packet;
        r.reason = "stopped in the data packet " + std::to_string(packet);
        took = took * packet / 960;
    } else if (pick < 0.009 + failing) {
        r.result = "failed";
        const double which = uniform(random);
        if (which < 0.45) {
            r.stage = "data";
            r.packet = packet;
            r.code = 0x04;
            r.reason = "data packet " + std::to_string(packet) + ": code 04, a wrong value";
            took = took * packet / 960;
        } else if (which < 0.7) {
            r.stage = "link";
            r.reason = "no answer to the link";
            took = 0;
        } else if (which < 0.85) {
            r.stage = "erase";
            r.code = 0x0D;
            r.reason = "erase: code 0D, the erase failed";
            took = 900;
        } else {
            r.stage = "data";
            r.packet = packet;
            r.reason = "data packet " + std::to_string(packet) + ": no answer";
            took = took * packet / 960;
        }
    } else {
        r.result = "succeeded";
        r.bytesAcknowledged = 245760;
    }
    if (r.packet) r.bytesAcknowledged = 256ull * (*r.packet - 1);
    r.started = started;
    r.ended = started + milliseconds(took);
    line.clock = r.ended;
    return r;
}

// Writes `count` records in the order a station appends them (by their end).
void WriteReport(const std::string& path, uint64_t count)
{
    std::vector<SPortLine> lines;
    const auto shiftStart = std::chrono::system_clock::time_point(milliseconds(1797228000000));  // 2026-12-14 06:00 UTC
    for (int s = 1; s <= 4; ++s)
        for (int p = 0; p < 8; ++p)
            lines.push_back({"line " + std::to_string(s),
                             s == 4 ? "/dev/ttyUSB" + std::to_string(p) : "COM" + std::to_string(p + 3), 0,
                             shiftStart + milliseconds(997 * (s * 8 + p))});
    std::mt19937_64 random(20261214);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) Fail("cannot write " + path);
    std::string chunk;
    for (uint64_t i = 0; i < count; ++i) {
        SPortLine* next = &lines.front();
        for (SPortLine& line : lines)
            if (line.clock < next->clock) next = &line;
        chunk += record::RunRecordJson(NextRecord(*next, random));
        chunk += '\n';
        if (chunk.size() > (1 << 20)) {
            if (std::fwrite(chunk.data(), 1, chunk.size(), out) != chunk.size()) Fail("cannot write " + path);
            chunk.clear();
        }
    }
    if (std::fwrite(chunk.data(), 1, chunk.size(), out) != chunk.size() || std::fclose(out) != 0)
        Fail("cannot write " + path);
}

struct SRun {
    double seconds = 0;
    double peakMiB = 0;
};

// vantix with `args`, its standard output into `outPath`; fails the
// benchmark unless it exits 0.
SRun RunVantix(const char* vantix, const std::vector<std::string>& args, const std::string& outPath)
{
    std::fflush(stdout);  // the child must not print this process's buffer again
    std::vector<char*> argv{const_cast<char*>(vantix)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto began = Clock::now();
    const pid_t child = fork();
    if (child < 0) Fail("fork failed");
    if (child == 0) {
        if (!freopen(outPath.c_str(), "w", stdout)) _exit(127);
        execv(vantix, argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) Fail("wait4 failed");
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("vantix report " + args.front() + " failed");
    return {seconds, usage.ru_maxrss / 1024.0};  // kilobytes on Linux
}

std::string ReadAll(const std::string& path)
{
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return {};
    std::string text;
    char buffer[65536];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, got);
    std::fclose(in);
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) Fail("usage: bench_report VANTIX [--records N] [--keep FILE]");
    const char* vantix = argv[1];
    uint64_t count = 1000000;
    std::string keep;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--records")) count = std::strtoull(argv[i + 1], nullptr, 10);
        else if (!std::strcmp(argv[i], "--keep")) keep = argv[i + 1];
        else Fail(std::string("unknown option ") + argv[i]);
    }
    test::CTempDir dir;
    const std::string report = keep.empty() ? dir.PathOf("shift.jsonl") : keep;
    const auto began = Clock::now();
    WriteReport(report, count);
    const double writeSeconds = std::chrono::duration<double>(Clock::now() - began).count();
    const double fileMiB = static_cast<double>(std::filesystem::file_size(report)) / (1 << 20);
    std::printf("report of %llu records (%.0f MiB) written in %.1f s; %u cores\n",
                static_cast<unsigned long long>(count), fileMiB, writeSeconds, std::thread::hardware_concurrency());

    const std::string out = dir.PathOf("out.txt");
    struct SCase {
        const char* name;
        std::vector<std::string> args;
    };
    const SCase cases[] = {
        {"vantix report", {"report", report}},
        {"vantix report --json", {"report", "--json", report}},
        {"vantix report --html", {"report", "--html", dir.PathOf("summary.html"), report}},
    };
    for (const SCase& c : cases) {
        const SRun run = RunVantix(vantix, c.args, out);
        if (c.args[1] == "--json") {
            const std::string expected = "\"records\": " + std::to_string(count) + ",";
            if (ReadAll(out).find(expected) == std::string::npos)
                Fail("vantix report --json does not count every record");
        }
        const bool ok = run.seconds < kTargetSeconds && run.peakMiB < kTargetMiB;
        std::printf(
            "%-22s %6.2f s (%.0f MiB/s), peak resident memory %6.1f MiB   targets: under %.0f s, under %.0f MiB: %s\n",
            c.name, run.seconds, fileMiB / run.seconds, run.peakMiB, kTargetSeconds, kTargetMiB, ok ? "met" : "MISSED");
    }
    // The figures are the result; a loaded machine's slower run is no failure.
    return 0;
}
