// bench_update: an update run against the simulated boot loader in its
// baud-timing mode, which holds every answer back by the wire time of the
// frame and of the answer. (a) One 24 KiB and one 256 KiB run at 460800 baud
// against the wire time of everything that crossed the line: the host's own
// overhead. (b) Four devices at once against one. (c) A 64 KiB run at 115200 baud
// behind a USB adapter's latency timer of 16 ms (the usual default) and of
// 1 ms: run time against wire time for each, and what the lower setting
// gains. (d) Peak memory of `vantix update --sim` on an 8 MiB image (a plain
// CPLD file: an MCU image fits its 4 MiB flash window), when
// the vantix program is given, and four stations of four devices against
// one device, with the peak memory of one vantix updating sixteen devices
// with a 1 MiB image. (e) With a Windows build: (a) for vantix.exe under
// Wine, on a COM port that the Wine prefix maps to the simulated device's
// pseudo-terminal.
//
// usage: bench_update [VANTIX [WINE_RUN VANTIX_EXE WINEPREFIX]]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "protocol/update_run.h"
#include "sim/sim_device.h"
#include "support/image_builder.h"
#include "support/recording_output.h"
#include "support/session_holder.h"
#include "support/temp_dir.h"

namespace {

using namespace vantix;
using Clock = std::chrono::steady_clock;

constexpr int32_t kBaud = 460800;
constexpr double kBitsPerByte = 11;  // start, 8 data bits, two stop bits
// Where an adapter's latency timer costs most: one-byte answers to packets
// whose wire time is shorter than the timer.
constexpr int32_t kLatencyBaud = 115200;

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "bench_update: %s\n", what.c_str());
    std::exit(1);
}

// The wire time of every frame the device received, its preamble if it was a
// link packet, and the one answer byte to each.
double WireSeconds(const SSimReport& report, const LinkPreamble& preamble, int32_t baud = kBaud)
{
    double bytes = 0;
    for (const std::string& line : report.transcript) {
        bytes += static_cast<double>((line.size() + 1) / 3) + 1;
        if (line.rfind("01 ", 0) == 0) bytes += static_cast<double>(preamble.size());
    }
    return bytes * kBitsPerByte / baud;
}

struct SDeviceRun {
    std::unique_ptr<CSimDevice> sim;
    CRecordingOutput output;
    std::unique_ptr<CUpdateRun> run;
    vantix::SRunChoices choices;
};

std::unique_ptr<SDeviceRun> Prepare(const std::string& imagePath, int32_t baud = kBaud, uint32_t latencyTimerMs = 0)
{
    auto d = std::make_unique<SDeviceRun>();
    SSimOptions options;
    options.baudTiming = static_cast<uint32_t>(baud);
    options.latencyTimerMs = latencyTimerMs;
    d->sim = std::make_unique<CSimDevice>(options);
    std::string error;
    if (!d->sim->StartOnPty(&error)) Fail("simulated device: " + error);
    d->run = std::make_unique<CUpdateRun>(d->output);
    d->choices.path = imagePath;
    if (!d->run->Port().OpenPort(d->sim->DevicePath(), vantix::BootLoaderLine(baud))) Fail("cannot open the port");
    return d;
}

// Runs the devices at once; the seconds from the first start to the last end.
double RunAll(std::vector<std::unique_ptr<SDeviceRun>>& devices)
{
    const auto start = Clock::now();
    for (auto& d : devices) d->run->StartRun(d->choices);
    for (auto& d : devices) d->run->WaitForRun();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (auto& d : devices)
        if (!d->run->Outcome().succeeded) Fail("a run failed:\n" + d->output.LogText());
    return seconds;
}

// targetRatio 0: shown for comparison, with no target of its own (a small
// image, where the link's fixed cost weighs most).
void MeasureOverhead(const std::string& imagePath, uint32_t kib, double targetRatio)
{
    std::vector<std::unique_ptr<SDeviceRun>> one;
    one.push_back(Prepare(imagePath));
    RunAll(one);
    const SSimReport report = one[0]->sim->Report();
    const double measured = one[0]->run->Outcome().elapsedMs / 1000.0;
    const double wire = WireSeconds(report, kDefaultLinkPreamble);
    std::printf("%u KiB at %d baud: run %.3f s (\"Spend time\"), wire time of %zu frames and answers %.3f s\n", kib,
                kBaud, measured, report.transcript.size(), wire);
    if (targetRatio > 0) std::printf("  ratio run / wire time: %.3f (target at most %.2f)\n", measured / wire, targetRatio);
    else std::printf("  ratio run / wire time: %.3f\n", measured / wire);
}

void MeasureParallel(const std::string& imagePath)
{
    std::vector<std::unique_ptr<SDeviceRun>> one;
    one.push_back(Prepare(imagePath));
    const double single = RunAll(one);
    std::vector<std::unique_ptr<SDeviceRun>> four;
    for (int i = 0; i < 4; ++i) four.push_back(Prepare(imagePath));
    const double parallel = RunAll(four);
    std::printf("one device %.3f s, four devices at once %.3f s\n", single, parallel);
    std::printf("  ratio four / one: %.3f (target at most 1.15)\n", parallel / single);
}

// The same image behind a 16 ms and a 1 ms latency timer, one after the
// other in this run: run time ("Spend time") against wire time for each.
void MeasureLatencyTimer(const std::string& imagePath)
{
    struct {
        uint32_t timerMs;
        double run = 0;
        double wire = 0;
    } cases[] = {{16}, {1}};
    for (auto& c : cases) {
        std::vector<std::unique_ptr<SDeviceRun>> one;
        one.push_back(Prepare(imagePath, kLatencyBaud, c.timerMs));
        RunAll(one);
        c.run = one[0]->run->Outcome().elapsedMs / 1000.0;
        c.wire = WireSeconds(one[0]->sim->Report(), kDefaultLinkPreamble, kLatencyBaud);
    }
    for (const auto& c : cases) {
        std::printf("64 KiB at %d baud behind a %2u ms latency timer: run %.3f s, wire time %.3f s\n", kLatencyBaud,
                    c.timerMs, c.run, c.wire);
        std::printf("  ratio run / wire time with %u ms: %.3f\n", c.timerMs, c.run / c.wire);
    }
    std::printf("  gain, run time with 16 ms / with 1 ms: %.3f\n", cases[0].run / cases[1].run);
}

// Peak resident memory of a whole `vantix update --sim`, host and simulated
// device together in one process.
void MeasurePeakMemory(const char* vantix, const std::string& imagePath)
{
    std::fflush(stdout);  // the child must not print this process's buffer again
    const pid_t child = fork();
    if (child < 0) Fail("fork failed");
    if (child == 0) {
        if (!freopen("/dev/null", "w", stdout)) _exit(127);
        execl(vantix, vantix, "update", "--sim", "--baud", "460800", "-t", "C1", imagePath.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) Fail("wait4 failed");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("vantix update --sim on 8 MiB failed");
    const double mib = usage.ru_maxrss / 1024.0;  // kilobytes on Linux
    std::printf("vantix update --sim, 8 MiB image: peak resident memory %.1f MiB\n", mib);
    std::printf("  ratio peak / 32 MiB: %.3f (target under 1)\n", mib / 32);
}

// vantix with `args`, its log to /dev/null; waits for it and returns its
// resource use. Fails the benchmark when it does not succeed.
rusage RunVantix(const char* vantix, const std::vector<std::string>& args, const char* what)
{
    std::fflush(stdout);  // the child must not print this process's buffer again
    std::vector<char*> argv{const_cast<char*>(vantix)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) Fail("fork failed");
    if (child == 0) {
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
        execv(vantix, argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) Fail("wait4 failed");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail(std::string(what) + " failed");
    return usage;
}

std::vector<std::unique_ptr<CSimDevice>> StartDevices(size_t count, uint32_t baudTiming)
{
    std::vector<std::unique_ptr<CSimDevice>> devices;
    for (size_t i = 0; i < count; ++i) {
        SSimOptions options;
        options.baudTiming = baudTiming;
        options.keepTranscript = false;
        devices.push_back(std::make_unique<CSimDevice>(options));
        std::string error;
        if (!devices.back()->StartOnPty(&error)) Fail("simulated device: " + error);
    }
    return devices;
}

std::vector<std::string> UpdateArgs(const std::vector<std::unique_ptr<CSimDevice>>& devices, size_t from, size_t count,
                                    const std::string& imagePath)
{
    std::vector<std::string> args = {"update", "-q", "--baud", std::to_string(kBaud)};
    for (size_t i = from; i < from + count; ++i) {
        args.push_back("--com");
        args.push_back(devices[i]->DevicePath());
    }
    args.push_back(imagePath);
    return args;
}

// A production line: four stations (vantix processes) of four devices each
// update the same image at once, against one station with one device; and
// the peak memory of one vantix updating sixteen devices with a 1 MiB image.
void MeasureStations(const char* vantix, const std::string& imagePath, const std::string& bigImagePath)
{
    auto alone = StartDevices(1, kBaud);
    auto start = Clock::now();
    RunVantix(vantix, UpdateArgs(alone, 0, 1, imagePath), "vantix update of one device");
    const double single = std::chrono::duration<double>(Clock::now() - start).count();

    auto sixteen = StartDevices(16, kBaud);
    std::fflush(stdout);
    start = Clock::now();
    std::vector<pid_t> stations;
    for (size_t s = 0; s < 4; ++s) {
        const pid_t child = fork();
        if (child < 0) Fail("fork failed");
        if (child == 0) {
            RunVantix(vantix, UpdateArgs(sixteen, s * 4, 4, imagePath), "a station of four devices");
            _exit(0);
        }
        stations.push_back(child);
    }
    for (const pid_t station : stations) {
        int status = 0;
        if (waitpid(station, &status, 0) != station || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            Fail("a station of four devices failed");
    }
    const double parallel = std::chrono::duration<double>(Clock::now() - start).count();
    for (const auto& d : sixteen)
        if (d->Report().stopsReceived != 1) Fail("a device of the stations was not updated");
    std::printf("four stations of four devices %.3f s, one device alone %.3f s (vantix processes, 256 KiB at %d baud)\n",
                parallel, single, kBaud);
    std::printf("  ratio sixteen / one: %.3f (target at most 1.25)\n", parallel / single);

    auto memory = StartDevices(16, 0);
    const rusage usage = RunVantix(vantix, UpdateArgs(memory, 0, 16, bigImagePath), "vantix update of sixteen devices");
    const double mib = usage.ru_maxrss / 1024.0;  // kilobytes on Linux
    std::printf("vantix update of sixteen devices with a 1 MiB image: peak resident memory %.1f MiB\n", mib);
    std::printf("  ratio peak / 64 MiB: %.3f (target under 1)\n", mib / 64);
}

// The same 256 KiB run by the Windows build under Wine: the port is a link in
// the prefix's dosdevices; the time is the run's own "Spend time".
void MeasureUnderWine(const char* wineRun, const char* vantixExe, const std::string& prefix,
                      const std::string& imagePath)
{
    SSimOptions options;
    options.baudTiming = kBaud;
    CSimDevice sim(options);
    std::string error;
    if (!sim.StartOnPty(&error)) Fail("simulated device: " + error);
    // Else Wine's server adopts the line as its terminal and dumps its
    // objects into our output when the line hangs up at the end.
    test::CSessionHolder session(sim.DevicePath());
    const std::filesystem::path link = std::filesystem::path(prefix) / "dosdevices" / "com40";
    std::filesystem::remove(link);
    std::filesystem::create_symlink(sim.DevicePath(), link);

    int pipeFds[2];
    if (pipe(pipeFds) != 0) Fail("pipe failed");
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) Fail("fork failed");
    if (child == 0) {
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        close(pipeFds[1]);
        setenv("WINEPREFIX", prefix.c_str(), 1);
        setenv("WINEDEBUG", "-all", 1);
        const std::string image = "Z:" + imagePath;
        execl(wineRun, wineRun, vantixExe, "update", "--com", "COM40", "--baud", "460800", image.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    std::filesystem::remove(link);
    std::smatch spent;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !std::regex_search(out, spent, std::regex("Spend time : ([0-9]+) ms")))
        Fail("vantix.exe update under Wine failed:\n" + out);
    const double measured = std::stod(spent[1]) / 1000.0;
    const double wire = WireSeconds(sim.Report(), kDefaultLinkPreamble);
    std::printf("vantix.exe under Wine, 256 KiB at %d baud: run %.3f s, wire time %.3f s\n", kBaud, measured, wire);
    std::printf("  ratio run / wire time under Wine: %.3f (target at most 1.15)\n", measured / wire);
}

}  // namespace

int main(int argc, char** argv)
{
    test::CTempDir dir;
    const std::string image = dir.Write("256k.bin", test::McuImage({.length = 256 * 1024, .endOffset = 0x48000}));
    MeasureOverhead(dir.Write("24k.bin", test::McuImage({.length = 24 * 1024, .endOffset = 0xA000})), 24, 0);
    MeasureOverhead(image, 256, 1.05);
    MeasureParallel(image);
    MeasureLatencyTimer(dir.Write("64k.bin", test::McuImage({.length = 64 * 1024, .endOffset = 0x18000})));
    if (argc > 1) {
        const std::string big = dir.Write("8m.bin", test::CpldImage(8 * 1024 * 1024));
        MeasurePeakMemory(argv[1], big);
        const std::string mib = dir.Write("1m.bin", test::McuImage({.length = 1024 * 1024, .endOffset = 0x104000}));
        MeasureStations(argv[1], image, mib);
    } else {
        std::printf("(peak memory: give the vantix program as the argument)\n");
    }
    if (argc > 4) MeasureUnderWine(argv[2], argv[3], argv[4], image);
    return 0;
}
