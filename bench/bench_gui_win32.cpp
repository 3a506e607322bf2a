// The window under Wine, measured side by side in one run:
// (a) the log box: 20,000 lines written through the dialog's own output;
//     the first 1,000 and the last 1,000 one at a time, each timed until the
//     box shows it, the 18,000 between in bursts; the time per line over the
//     last 1,000 against the first 1,000 (a log box that rewrote its whole
//     text per line would grow with the log);
// (b) a 256 KiB update at 460800 baud started from the window, against the
//     same update by vantix.exe, on the same simulated line with wire timing;
//     the time is each run's own "Spend time".
// (c) the station window: one station file of sixteen ports, each served by
//     a simulated boot loader with wire timing on a line of its own, against
//     the same station of one port; the time from START until the window
//     says the station ended, and meanwhile how long the window takes to
//     answer a message sent from this process (WM_NULL), at the 99th
//     percentile.
// Run under the serial peer daemon, with a display:
//   scripts/with-display scripts/with-wine-serial-peer build/mingw/bin/bench_gui.exe

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "gui/res/resource.h"
#include "gui/vantix_dlg.h"
#include "gui_driver_win32.h"
#include "support/daemon_peer.h"
#include "support/image_builder.h"
#include "support/run_process.h"
#include "support/serial_comm_entry_win32.h"
#include "support/sim_peer.h"
#include "support/temp_dir.h"
#include "vantix_process_win32.h"
#include "win32/utf16_win32.h"

using namespace vantix;
using namespace vantix::test;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kLines = 20000;
constexpr int kWindow = 1000;
constexpr int kRounds = 3;

double MeanUs(const std::vector<double>& us, int from, int count)
{
    double sum = 0;
    for (int i = from; i < from + count; ++i) sum += us[static_cast<size_t>(i)];
    return sum / count;
}

int BenchLogBox()
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    CVANTIXDlg* dialog = nullptr;
    std::thread window([&] {
        CVANTIXDlg dlg;
        dialog = &dlg;
        dlg.DoModal();
    });
    const CGuiDriver w = CGuiDriver::Find(::GetCurrentProcessId(), 30000);
    HWND log = w.Item(IDC_EDIT_LOG);
    auto shown = [&] { return ::SendMessageW(log, WM_GETTEXTLENGTH, 0, 0); };

    std::vector<double> us(kLines);
    LRESULT expected = shown();
    for (int i = 0; i < kLines; ++i) {
        char line[96];
        const int n = std::snprintf(line, sizeof line, "Send data %05d : 128 bytes at 0x%08X, ack ok !\r\n", i, i * 128);
        expected += n;
        const bool timed = i < kWindow || i >= kLines - kWindow;
        const auto start = Clock::now();
        dialog->Output().Log(line);
        // Timed lines wait until shown; the others only at the end of each burst of 100.
        if (timed || i % 100 == 99) {
            while (shown() < expected) {
            }
        }
        us[static_cast<size_t>(i)] = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    }
    ::PostMessageW(w.Dialog(), WM_CLOSE, 0, 0);
    window.join();

    const double first = MeanUs(us, 0, kWindow), last = MeanUs(us, kLines - kWindow, kWindow);
    std::printf("\nlog box, %d lines: first %d %.1f us/line, last %d %.1f us/line\n", kLines, kWindow,
                first, kWindow, last);
    std::printf("ratio last/first: %.2f (target at most 2)\n", last / first);
    return 0;
}

long SpendTimeMs(const std::string& log)
{
    static const std::regex spent("Spend time : ([0-9]+) ms");
    long last = -1;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), spent); it != std::sregex_iterator(); ++it) {
        last = std::stol((*it)[1].str());
    }
    return last;
}

int BenchTransfer(const std::string& commandExe)
{
    std::unique_ptr<ISimPeer> peer = MakeDaemonSimPeer();
    const std::string port = DaemonDataPort();
    const CSerialCommEntry entry("\\Device\\VantixBench0", port);
    CTempDir dir;
    const Bytes plain = McuImage({.length = 256 * 1024, .endOffset = 0x48000});
    const std::string image = dir.Write("app.bin", plain);
    auto startDevice = [&] {
        std::string error;
        if (!peer->Start("-", 460800, &error)) throw std::runtime_error(error);
    };

    CVantixProcess app(dir.PathOf("stdout.txt"));
    const CGuiDriver& w = app.Window();
    w.SelectCom(port + " ");
    ::SendMessageW(w.Item(IDC_CB_BAUD), CB_SETCURSEL, 8, 0);  // 460800
    ::PostMessageW(w.Dialog(), WM_COMMAND, MAKEWPARAM(IDC_CB_BAUD, CBN_SELCHANGE), reinterpret_cast<LPARAM>(w.Item(IDC_CB_BAUD)));
    w.SetText(IDC_EDIT_PATH, image);

    std::vector<long> window, command;
    for (int round = 1; round <= kRounds; ++round) {
        startDevice();
        w.Click(IDC_BTN_UPDATA);
        char header[16];
        std::snprintf(header, sizeof header, "[%02d]", round);
        const std::string done = header;
        if (!WaitFor([&] {
                const std::string log = w.Log();
                const size_t at = log.find(done);
                return at != std::string::npos && log.find("### ", at) != std::string::npos;
            }, 120000)) {
            std::fprintf(stderr, "the window's run did not end:\n%s\n", w.Log().c_str());
            return 1;
        }
        if (peer->Report(1, 10000).session.image != plain) {
            std::fprintf(stderr, "the window's run left another image on the device\n");
            return 1;
        }
        window.push_back(SpendTimeMs(w.Log()));
        WaitFor([&] { return w.Text(IDC_BTN_UPDATA) == "UPDATA"; }, 5000);

        startDevice();
        const SProcessResult r = RunProcess(commandExe, {"update", "--com", port, "--baud", "460800", image});
        if (r.exitCode != 0 || peer->Report(1, 10000).session.image != plain) {
            std::fprintf(stderr, "vantix.exe update failed (%d):\n%s%s\n", r.exitCode, r.out.c_str(), r.err.c_str());
            return 1;
        }
        command.push_back(SpendTimeMs(r.out));
    }
    std::sort(window.begin(), window.end());
    std::sort(command.begin(), command.end());
    const long windowMs = window[kRounds / 2], commandMs = command[kRounds / 2];
    std::printf("\n256 KiB at 460800 baud, median of %d: window %ld ms, vantix.exe %ld ms\n", kRounds, windowMs,
                commandMs);
    std::printf("ratio window/vantix.exe: %.3f (target at most 1.05)\n",
                static_cast<double>(windowMs) / static_cast<double>(commandMs));
    return 0;
}

constexpr size_t kStationPorts = 16;
constexpr int kStationBaud = 460800;
const int kTileFirst = IDC_TILE_FIRST;

struct SStationRun {
    double seconds = 0;
    std::vector<double> answerMs;  // the window's answers to WM_NULL meanwhile
};

// One station run in VANTIX.exe: START pressed, until the window says "ended";
// every device must then hold the image.
bool RunStation(const std::string& file, std::vector<std::unique_ptr<ISimPeer>>& peers, size_t ports,
                const Bytes& plain, SStationRun& run, CTempDir& dir)
{
    for (size_t i = 0; i < ports; ++i) {
        std::string error;
        if (!peers[i]->Start("-", kStationBaud, &error)) throw std::runtime_error(error);
    }
    CVantixProcess app(dir.PathOf("station-stdout.txt"), {"--station", file}, L"VANTIX Station");
    const CGuiDriver& w = app.Window();
    std::atomic<bool> done{false};
    std::thread prober([&] {
        while (!done) {
            DWORD_PTR result = 0;
            const auto start = Clock::now();
            ::SendMessageTimeoutW(w.Dialog(), WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);
            run.answerMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const auto start = Clock::now();
    w.Click(IDC_ST_START);
    const bool ended = WaitFor([&] { return w.Text(IDC_ST_STATE) == "ended"; }, 300000);
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    done = true;
    prober.join();
    if (!ended) {
        std::fprintf(stderr, "the station did not end: %s\n", w.Text(IDC_ST_STATE).c_str());
        return false;
    }
    for (size_t i = 0; i < ports; ++i) {
        const std::string result = w.Text(kTileFirst + static_cast<int>(i) * IDC_TILE_STRIDE + IDC_TILE_RESULT);
        if (result != "PASS" || peers[i]->Report(1, 10000).session.image != plain) {
            std::fprintf(stderr, "port %zu: %s, or the device holds another image\n", i, result.c_str());
            return false;
        }
    }
    ::PostMessageW(w.Dialog(), WM_CLOSE, 0, 0);
    app.WaitForExit(10000);
    return true;
}

int BenchStation()
{
    std::vector<std::unique_ptr<ISimPeer>> peers = MakeSimPeers(kStationPorts);
    std::vector<std::string> names;
    for (size_t i = 0; i < kStationPorts; ++i) {
        std::string error;
        if (!peers[i]->Start("-", 0, &error)) throw std::runtime_error(error);
        names.push_back(peers[i]->PortName());
    }
    CTempDir dir;
    const Bytes plain = McuImage({.length = 128 * 1024, .endOffset = 0x28000});
    dir.Write("app.bin", plain);
    auto stationFile = [&](const std::string& name, size_t ports) {
        std::string text = "[station]\nimage = app.bin\nboards = 1\nbaud = " + std::to_string(kStationBaud) +
                           "\nreport = " + name + ".jsonl\nports =";
        for (size_t i = 0; i < ports; ++i) text += " " + names[i];
        return dir.Write(name + ".ini", Bytes(text.begin(), text.end()));
    };
    const std::string one = stationFile("one", 1), sixteen = stationFile("sixteen", kStationPorts);

    std::vector<double> oneSeconds, sixteenSeconds, answers;
    for (int round = 1; round <= 2; ++round) {
        SStationRun single, all;
        if (!RunStation(one, peers, 1, plain, single, dir)) return 1;
        if (!RunStation(sixteen, peers, kStationPorts, plain, all, dir)) return 1;
        oneSeconds.push_back(single.seconds);
        sixteenSeconds.push_back(all.seconds);
        answers.insert(answers.end(), all.answerMs.begin(), all.answerMs.end());
    }
    const double oneBest = *std::min_element(oneSeconds.begin(), oneSeconds.end());
    const double sixteenBest = *std::min_element(sixteenSeconds.begin(), sixteenSeconds.end());
    std::printf("\nstation window, 128 KiB at %d baud per board: one port %.2f s, %zu ports %.2f s (best of 2)\n",
                kStationBaud, oneBest, kStationPorts, sixteenBest);
    std::printf("ratio %zu ports/one: %.3f (target at most 1.25)\n", kStationPorts, sixteenBest / oneBest);
    std::sort(answers.begin(), answers.end());
    const double p99 = answers[std::min(answers.size() - 1, answers.size() * 99 / 100)];
    std::printf("window's answer to WM_NULL during the %zu-port runs: %zu messages, median %.2f ms, "
                "99th percentile %.2f ms, longest %.2f ms (target p99 at most 50 ms)\n",
                kStationPorts, answers.size(), answers[answers.size() / 2], p99, answers.back());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        // --station: only the station window's figures.
        if (argc > 1 && std::string(argv[1]) == "--station") return BenchStation();
        if (BenchLogBox() != 0) return 1;
        if (BenchTransfer(VANTIX_EXE) != 0) return 1;
        return BenchStation();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_gui: %s\n", error.what());
        return 1;
    }
}
