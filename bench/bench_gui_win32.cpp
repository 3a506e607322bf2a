// The window under Wine, measured side by side in one run:
// (a) the log box: 20,000 lines written through the dialog's own output;
//     the first 1,000 and the last 1,000 one at a time, each timed until the
//     box shows it, the 18,000 between in bursts; the time per line over the
//     last 1,000 against the first 1,000 (a log box that rewrote its whole
//     text per line would grow with the log);
// (b) a 256 KiB update at 460800 baud started from the window, against the
//     same update by vantix.exe, on the same simulated line with wire timing;
//     the time is each run's own "Spend time".
// Run under the serial peer daemon, with a display:
//   scripts/with-display scripts/with-wine-serial-peer build/mingw/bin/bench_gui.exe

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>
#include <thread>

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

}  // namespace

int main()
{
    try {
        if (BenchLogBox() != 0) return 1;
        return BenchTransfer(VANTIX_EXE);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_gui: %s\n", error.what());
        return 1;
    }
}
