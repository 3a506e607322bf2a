// The station window of VANTIX.exe under Wine, driven as an operator drives
// it: a station file of four COM ports, each served by a simulated boot
// loader on a data line of the serial peer daemon, one of them failing. The
// tiles, the counters and the notices are read back from the window's
// controls, and checked against the report's records and what each device
// stored.

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <set>
#include <thread>

#include "gui/res/resource.h"
#include "gui/vantix_dlg.h"
#include "gui_driver_win32.h"
#include "png_writer.h"
#include "support/daemon_peer.h"
#include "support/image_builder.h"
#include "support/sim_peer.h"
#include "support/temp_dir.h"
#include "vantix_process_win32.h"
#include "win32/utf16_win32.h"

namespace vantix::test {
namespace {

const std::wstring kStationCaption = L"VANTIX Station";
// Every data packet answered 20 ms late: a transfer long enough to look at.
const char* const kSlowDevice = "4+:delay=20";
// The second data packet refused with code 04.
const char* const kFailingDevice = "4:code=4";
const char* const kFailure = "data packet 2: code 04, a wrong value";

int TileId(size_t tile, int control) { return IDC_TILE_FIRST + static_cast<int>(tile) * IDC_TILE_STRIDE + control; }

void Screenshot(HWND window, const std::string& name)
{
    const std::string path = ScreenshotPathAfterRepaint(window, name);
    if (path.empty()) return;
    ASSERT_TRUE(SaveWindowPng(window, path)) << path;
}

// Pixels of a control on screen whose colour is mostly red, and mostly green.
struct SColours {
    size_t red = 0, green = 0;
};
SColours ColoursOf(HWND control)
{
    ::RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    RECT rect;
    ::GetWindowRect(control, &rect);
    SColours colours;
    HDC screen = ::GetDC(nullptr);
    for (int y = rect.top; y < rect.bottom; ++y) {
        for (int x = rect.left; x < rect.right; ++x) {
            const COLORREF c = ::GetPixel(screen, x, y);
            const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
            colours.red += r > 150 && g < 80 && b < 80;
            colours.green += g > 100 && r < 60 && b < 60;
        }
    }
    ::ReleaseDC(nullptr, screen);
    return colours;
}

std::string WithoutCr(std::string text)
{
    std::erase(text, '\r');
    return text;
}

class StationWindow : public testing::Test {
protected:
    void SetUp() override
    {
        VANTIX_SKIP_WITHOUT_DAEMON();
        m_peers = MakeSimPeers(4);
        m_imagePath = m_dir.Write("固件.bin", m_plain);
    }

    // Starts the devices (faults per port) and writes the station file for their ports.
    std::string StationFile(const std::vector<std::string>& faults, const std::string& extra)
    {
        std::string ports;
        for (size_t i = 0; i < faults.size(); ++i) {
            std::string error;
            EXPECT_TRUE(m_peers[i]->Start(faults[i], 0, &error)) << error;
            m_ports.push_back(m_peers[i]->PortName());
            ports += (i ? " " : "") + m_ports.back();
        }
        const std::string text = "[station]\r\nimage = 固件.bin\r\nports = " + ports +
                                 "\r\nreport = report.jsonl\r\nstation-id = line 4\r\n" + extra;
        return m_dir.Write("station.ini", Bytes(text.begin(), text.end()));
    }

    const CGuiDriver& Launch(const std::vector<std::string>& args)
    {
        m_app = std::make_unique<CVantixProcess>(m_dir.PathOf("stdout.txt"), args, kStationCaption);
        return m_app->Window();
    }

    std::string Tile(size_t tile, int control) const { return m_app->Window().Text(TileId(tile, control)); }

    bool WaitForTile(size_t tile, int control, const std::string& text, int timeoutMs) const
    {
        return WaitFor([&] { return Tile(tile, control) == text; }, timeoutMs);
    }

    std::string Report() const
    {
        const Bytes bytes = ReadFileBytes(m_dir.PathOf("report.jsonl"));
        return std::string(bytes.begin(), bytes.end());
    }

    CTempDir m_dir;
    std::vector<std::unique_ptr<ISimPeer>> m_peers;
    std::vector<std::string> m_ports;
    const Bytes m_plain = McuImage();
    std::string m_imagePath;
    std::unique_ptr<CVantixProcess> m_app;
};

// Four ports, serial numbers scanned into the field, the third board failing.
TEST_F(StationWindow, RunsFourPortsWithScannedSerialsAndShowsTheFailure)
{
    const std::string file =
        StationFile({kSlowDevice, kSlowDevice, kFailingDevice, kSlowDevice}, "boards = 1\r\nserials = ask\r\n");
    const CGuiDriver& w = Launch({"--station", file});

    // Idle: what the file names, nothing pinned yet, one tile per port.
    EXPECT_EQ(w.Text(IDC_ST_FILE), file);
    EXPECT_NE(w.Text(IDC_ST_IMAGE).find("固件.bin  (pinned at START)"), std::string::npos) << w.Text(IDC_ST_IMAGE);
    EXPECT_EQ(w.Text(IDC_ST_SETUP), "target A1, 115200 baud, 4 ports, presence link, 1 board per port, serials asked");
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Tile(i, IDC_TILE_PORT), m_ports[i]);
    EXPECT_FALSE(::GetDlgItem(w.Dialog(), TileId(4, IDC_TILE_PORT))) << "a tile for a port the file does not name";
    EXPECT_EQ(w.Text(IDC_ST_BOARDS), "0");
    EXPECT_EQ(w.Text(IDC_ST_YIELD), "-");
    EXPECT_TRUE(w.Enabled(IDC_ST_START));
    EXPECT_FALSE(w.Enabled(IDC_ST_STOP));
    EXPECT_FALSE(w.Enabled(IDC_ST_SERIAL));
    Screenshot(w.Dialog(), "station-idle");

    w.Click(IDC_ST_START);
    ASSERT_TRUE(WaitFor([&] { return w.Text(IDC_ST_STATE) == "running"; }, 10000)) << w.Text(IDC_ST_STATE);
    char pinned[64];
    std::snprintf(pinned, sizeof pinned, ", %zu bytes", m_plain.size());
    EXPECT_TRUE(std::regex_search(w.Text(IDC_ST_IMAGE), std::regex("固件\\.bin  CRC [0-9A-F]{8}, ")))
        << w.Text(IDC_ST_IMAGE);
    EXPECT_NE(w.Text(IDC_ST_IMAGE).find(pinned), std::string::npos) << w.Text(IDC_ST_IMAGE);

    // A scanner types into the field and ends with Enter, once per board; the
    // field says which port and board it is for, and the number reaches that
    // port's tile and record.
    std::map<std::string, std::string> serialOf;  // port -> serial given
    for (int n = 1; n <= 4; ++n) {
        std::smatch wanted;
        std::string label;
        ASSERT_TRUE(WaitFor([&] {
            label = w.Text(IDC_ST_SERIAL_LABEL);
            return w.Enabled(IDC_ST_SERIAL) && std::regex_match(label, wanted, std::regex("Serial for (\\S+), board 1")) &&
                   !serialOf.count(wanted[1].str());
        }, 20000)) << label;
        if (n == 1) {
            // One port is asked at a time: the others' tiles say they are in line.
            for (size_t i = 0; i < 4; ++i) {
                if (m_ports[i] == wanted[1].str()) continue;
                EXPECT_TRUE(WaitForTile(i, IDC_TILE_STEP, "board 1: in line for its serial number", 20000))
                    << m_ports[i] << ": " << Tile(i, IDC_TILE_STEP);
            }
            EXPECT_EQ(w.Text(IDC_ST_SERIAL_LABEL), label) << "the turn moved with no number given";
        }
        const std::string serial = "SN-00" + std::to_string(n);
        serialOf[wanted[1].str()] = serial;
        EXPECT_EQ(w.Focus(), w.Item(IDC_ST_SERIAL)) << "the scanner types where the focus is";
        for (char c : serial) ::SendMessageW(w.Item(IDC_ST_SERIAL), WM_CHAR, static_cast<WPARAM>(c), 0);
        w.PressEnter(IDC_ST_SERIAL);
        EXPECT_EQ(w.Text(IDC_ST_SERIAL), "") << "Enter gives the serial and clears the field";
    }
    EXPECT_TRUE(WaitFor([&] { return !w.Enabled(IDC_ST_SERIAL); }, 10000)) << "no port waits for a serial";

    // The image file changed on disk is told in the notices; the boards still get the pinned bytes.
    m_dir.Write("固件.bin", McuImage({.length = 0x4000, .endOffset = 0x8000}));
    ASSERT_TRUE(WaitFor([&] { return w.Text(IDC_ST_NOTICES).find("changed on disk") != std::string::npos; }, 10000));

    // Mid-run: the failing port has failed at once, the others are sending.
    ASSERT_TRUE(WaitForTile(2, IDC_TILE_RESULT, "FAIL", 30000)) << Tile(2, IDC_TILE_STEP);
    EXPECT_EQ(Tile(2, IDC_TILE_REASON), kFailure);
    const int packets = static_cast<int>(m_plain.size() / 128);
    HWND bar = w.Item(TileId(0, IDC_TILE_PROGRESS));
    ASSERT_TRUE(WaitFor([&] { return ::SendMessageW(bar, PBM_GETPOS, 0, 0) >= packets / 4; }, 30000));
    EXPECT_EQ(::SendMessageW(bar, PBM_GETRANGE, FALSE, 0), packets);
    EXPECT_TRUE(std::regex_match(Tile(0, IDC_TILE_STEP), std::regex("sending: [0-9]+ of 192 packets")))
        << Tile(0, IDC_TILE_STEP);
    EXPECT_EQ(Tile(0, IDC_TILE_RESULT), "");
    Screenshot(w.Dialog(), "station-running");

    for (size_t i : {0, 1, 3}) {
        ASSERT_TRUE(WaitForTile(i, IDC_TILE_RESULT, "PASS", 60000)) << Tile(i, IDC_TILE_STEP);
        EXPECT_EQ(m_peers[i]->Report(1, 20000).session.image, m_plain) << m_ports[i];
    }
    ASSERT_TRUE(WaitFor([&] { return w.Text(IDC_ST_STATE) == "ended"; }, 20000)) << w.Text(IDC_ST_STATE);
    EXPECT_EQ(w.Text(IDC_ST_BOARDS), "4");
    EXPECT_EQ(w.Text(IDC_ST_PASSED), "3");
    EXPECT_EQ(w.Text(IDC_ST_FAILED), "1");
    EXPECT_EQ(w.Text(IDC_ST_YIELD), "75.0%");
    EXPECT_TRUE(w.Enabled(IDC_ST_START));
    EXPECT_FALSE(w.Enabled(IDC_ST_STOP));
    EXPECT_NE(w.Text(IDC_ST_NOTICES).find("固件.bin changed on disk"), std::string::npos) << "the notice stays";
    Screenshot(w.Dialog(), "station-failure");

    // PASS in green, FAIL in red.
    const SColours passed = ColoursOf(w.Item(TileId(0, IDC_TILE_RESULT)));
    const SColours failed = ColoursOf(w.Item(TileId(2, IDC_TILE_RESULT)));
    EXPECT_GT(passed.green, 10u);
    EXPECT_EQ(passed.red, 0u);
    EXPECT_GT(failed.red, 10u);
    EXPECT_EQ(failed.green, 0u);

    // Each tile shows its board's serial, and the report has one record per
    // board, with that serial; the failure with its packet and code.
    const std::string report = Report();
    std::set<std::string> serials;
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(m_ports[i]);
        EXPECT_EQ(Tile(i, IDC_TILE_BOARD), "board 1");
        const std::string serial = Tile(i, IDC_TILE_SERIAL);
        EXPECT_EQ(serial, serialOf[m_ports[i]]);
        serials.insert(serial);
        const std::regex record("\\{[^\\n]*\"port\": \"" + m_ports[i] + "\"[^\\n]*\\}");
        std::smatch line;
        ASSERT_TRUE(std::regex_search(report, line, record)) << report;
        EXPECT_NE(line.str().find("\"serial\": \"" + serial + "\""), std::string::npos) << line.str();
        EXPECT_NE(line.str().find("\"station\": \"line 4\""), std::string::npos) << line.str();
        EXPECT_NE(line.str().find(i == 2 ? "\"result\": \"failed\", \"stage\": \"data\", \"packet\": 2, \"code\": \"04\""
                                         : "\"result\": \"succeeded\""),
                  std::string::npos)
            << line.str();
    }
    EXPECT_EQ(serials.size(), 4u);
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 4);

    // Ended: the window closes at once.
    ::PostMessageW(w.Dialog(), WM_CLOSE, 0, 0);
    DWORD exitCode = 1;
    ASSERT_TRUE(m_app->WaitForExit(10000, &exitCode));
    EXPECT_EQ(exitCode, 0u);
}

// --start: a line PC that boots into its station. Closing while it runs asks
// first; STOP ends every port's board, and each record says it was stopped.
TEST_F(StationWindow, StartsAtOnceAndAsksBeforeClosingWhileRunning)
{
    const std::string file = StationFile({kSlowDevice, kSlowDevice}, "");
    const CGuiDriver& w = Launch({"--station", file, "--start"});
    ASSERT_TRUE(WaitFor([&] { return w.Text(IDC_ST_STATE) == "running"; }, 10000)) << w.Text(IDC_ST_STATE);
    HWND bar = w.Item(TileId(1, IDC_TILE_PROGRESS));
    ASSERT_TRUE(WaitFor([&] { return ::SendMessageW(bar, PBM_GETPOS, 0, 0) >= 20; }, 30000)) << Tile(1, IDC_TILE_STEP);

    ::PostMessageW(w.Dialog(), WM_CLOSE, 0, 0);
    EXPECT_EQ(w.WaitForMessageBox(10000).value_or("(none)"),
              "The station is running. Stop it and close the window once every port has ended?");
    ASSERT_TRUE(w.DismissMessageBox(IDNO));
    EXPECT_EQ(w.Text(IDC_ST_STATE), "running");

    w.Click(IDC_ST_STOP);
    ASSERT_TRUE(WaitFor([&] { return w.Text(IDC_ST_STATE) == "ended"; }, 20000)) << w.Text(IDC_ST_STATE);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Tile(i, IDC_TILE_RESULT), "FAIL") << m_ports[i];
        EXPECT_FALSE(Tile(i, IDC_TILE_REASON).empty());
    }
    const std::string report = Report();
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 2) << report;
    EXPECT_EQ(WithoutCr(report).find("\"result\": \"succeeded\""), std::string::npos) << report;
    EXPECT_NE(report.find("\"result\": \"stopped\""), std::string::npos) << report;
    ::PostMessageW(w.Dialog(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(m_app->WaitForExit(10000));
}

// presence = operator: the operator's Enter, or Next, says the next board is in place.
TEST_F(StationWindow, TheOperatorSaysTheNextBoardIsInPlace)
{
    const std::string file = StationFile({"-/-"}, "presence = operator\r\nboards = 2\r\n");
    const CGuiDriver& w = Launch({"--station", file, "--start"});
    ASSERT_TRUE(WaitForTile(0, IDC_TILE_RESULT, "PASS", 30000)) << Tile(0, IDC_TILE_STEP);
    ASSERT_TRUE(WaitFor([&] { return w.Enabled(IDC_ST_NEXT); }, 10000));
    EXPECT_EQ(w.Text(IDC_ST_SERIAL_LABEL), "Board 2 on " + m_ports[0] + " in place? Enter or Next");
    EXPECT_EQ(Tile(0, IDC_TILE_NOTE), "put board 2 on " + m_ports[0] + " in place, then press Enter");
    w.Click(IDC_ST_NEXT);
    ASSERT_TRUE(WaitFor([&] { return w.Text(IDC_ST_STATE) == "ended"; }, 30000)) << Tile(0, IDC_TILE_STEP);
    EXPECT_EQ(Tile(0, IDC_TILE_BOARD), "board 2");
    EXPECT_EQ(Tile(0, IDC_TILE_RESULT), "PASS");
    EXPECT_EQ(w.Text(IDC_ST_PASSED), "2");
    EXPECT_EQ(m_peers[0]->Report(2, 10000).session.image, m_plain);
}

// A station pins its image once, before any board: an image with 0xFF
// filler after it is refused there, in the box that says why the station
// does not start, and no board is linked.
TEST_F(StationWindow, APaddedImageIsRefusedBeforeAnyBoard)
{
    Bytes padded = m_plain;
    padded.insert(padded.end(), 16, 0xFF);
    m_dir.Write("固件.bin", padded);
    const std::string file = StationFile({"-"}, "");
    const CGuiDriver& w = Launch({"--station", file, "--start"});
    const std::optional<std::string> box = w.WaitForMessageBox(30000);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->rfind("The station does not start: the image ", 0), 0u) << *box;
    EXPECT_NE(box->find("STM *.bin ends in 16 bytes of 0xFF filler, which would move its start down: without it "
                        "the image starts at 0x4000 (end 0xA000 less length 0x6000) !"),
              std::string::npos)
        << *box;
    ASSERT_TRUE(w.DismissMessageBox());
    EXPECT_NE(w.Text(IDC_ST_STATE), "running");
    EXPECT_EQ(m_peers[0]->Report(0, 0).framesReceived, 0u);
    ::PostMessageW(w.Dialog(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(m_app->WaitForExit(10000));
}

// A station file the window does not run is refused in a box, with the
// parser's line and key; no station window opens, and the program says so.
TEST_F(StationWindow, RefusesAStationFileWithWhyAndStartsNothing)
{
    std::string seventeen;
    for (int i = 0; i < 17; ++i) seventeen += " COM" + std::to_string(100 + i);
    const struct {
        const char* name;
        std::string text;
        std::string box;
    } cases[] = {
        {"bad baud", "[station]\nimage = a.bin\nbaud = 12345\nports = COM3\n", "station.ini:3: baud: must be one of "},
        {"17 ports", "[station]\nimage = a.bin\nports =" + seventeen + "\n",
         "ports: 17 ports; the window shows at most 16"},
        {"report on standard output", "[station]\nimage = a.bin\nports = COM3\nreport = -\n",
         "report: '-' is standard output"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = m_dir.Write("station.ini", Bytes(c.text.begin(), c.text.end()));
        m_app = std::make_unique<CVantixProcess>(m_dir.PathOf("stdout.txt"), std::vector<std::string>{"--station", file},
                                                 L"");
        const CGuiDriver none(nullptr, m_app->Pid());
        const std::optional<std::string> box = none.WaitForMessageBox(30000);
        ASSERT_TRUE(box);
        EXPECT_NE(box->find(c.box), std::string::npos) << *box;
        EXPECT_FALSE(none.FindWindowOfProcess(kStationCaption));
        ASSERT_TRUE(none.DismissMessageBox());
        DWORD exitCode = 0;
        ASSERT_TRUE(m_app->WaitForExit(10000, &exitCode));
        EXPECT_EQ(exitCode, 3u);
    }
}

// The main window's system menu has "Station..." beside About: it opens a
// station file with the common open dialog, in the station window. In this
// process: a system menu is read where its window lives.
TEST_F(StationWindow, OpensFromTheMainWindowsSystemMenu)
{
    const std::string file = StationFile({"-"}, "");
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    std::thread thread([] {
        CVANTIXDlg dialog;
        dialog.DoModal();
    });
    const CGuiDriver main = CGuiDriver::Find(::GetCurrentProcessId(), 30000);
    HMENU menu = ::GetSystemMenu(main.Dialog(), FALSE);
    const int count = ::GetMenuItemCount(menu);
    ASSERT_GE(count, 2);
    wchar_t text[64] = {};
    ::GetMenuStringW(menu, static_cast<UINT>(count - 1), text, 64, MF_BYPOSITION);
    EXPECT_EQ(WideToUtf8(text), "Station...");
    EXPECT_EQ(::GetMenuItemID(menu, count - 1), static_cast<UINT>(IDM_STATION));
    EXPECT_EQ(::GetMenuItemID(menu, count - 2), static_cast<UINT>(IDM_ABOUTBOX));

    ::PostMessageW(main.Dialog(), WM_SYSCOMMAND, IDM_STATION, 0);
    HWND box = nullptr;
    EXPECT_TRUE(WaitFor([&] { return (box = main.FindWindowOfProcess(L"")) != nullptr; }, 10000));
    const std::wstring wide = Utf8ToWide(file);
    HWND name = nullptr;
    // The file name's edit: inside the name combo box (at any depth), or edt1.
    EXPECT_TRUE(WaitFor([&] {
        if (!box) return false;
        name = ::GetDlgItem(box, 0x480);
        if (HWND combo = ::GetDlgItem(box, 0x47C)) {
            ::EnumChildWindows(combo, [](HWND child, LPARAM found) {
                wchar_t cls[16] = {};
                ::GetClassNameW(child, cls, 16);
                if (std::wstring(cls) != L"Edit") return TRUE;
                *reinterpret_cast<HWND*>(found) = child;
                return FALSE;
            }, reinterpret_cast<LPARAM>(&name));
        }
        return name != nullptr;
    }, 5000));
    ::SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(box, IDOK)));

    std::optional<CGuiDriver> station;
    try {
        station = CGuiDriver::Find(::GetCurrentProcessId(), 10000, kStationCaption);
    } catch (const std::runtime_error& e) {
        ADD_FAILURE() << e.what();
    }
    if (station) {
        EXPECT_EQ(station->Text(IDC_ST_FILE), file);
        EXPECT_EQ(station->Text(TileId(0, IDC_TILE_PORT)), m_ports[0]);
        ::PostMessageW(station->Dialog(), WM_CLOSE, 0, 0);
        EXPECT_TRUE(WaitFor([&] { return !::IsWindow(station->Dialog()); }, 10000));
        EXPECT_TRUE(::IsWindow(main.Dialog())) << "the main window stays";
    }
    ::PostMessageW(main.Dialog(), WM_CLOSE, 0, 0);
    thread.join();
}

}  // namespace
}  // namespace vantix::test
