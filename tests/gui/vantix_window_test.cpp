// VANTIX.exe driven through its real window under Wine, as an operator
// drives it: a COM port registered in the system's list and served by the
// simulated boot loader of the serial peer daemon.

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "gui/res/resource.h"
#include "gui_driver_win32.h"
#include "png_writer.h"
#include "run_log_text.h"
#include "support/daemon_peer.h"
#include "support/image_builder.h"
#include "support/run_process.h"
#include "support/serial_comm_entry_win32.h"
#include "support/sim_peer.h"
#include "support/temp_dir.h"
#include "support/time_bounds.h"
#include "vantix_process_win32.h"
#include "win32/utf16_win32.h"

namespace vantix::test {
namespace {

const std::string kHelpText =
    "VANTIX V1.7  2022-05-11\r\n"
    "Steps :\r\n"
    "  1.Refresh the serial com;\r\n"
    "  2.Select com, baud, port;\r\n"
    "  3.Select firmware or drag to this software;\r\n"
    "  4.Upgrade;\r\n"
    "\r\n"
    "Note :\r\n"
    "  1.You need to disconnect from other devices before upgrading;\r\n"
    "  2.Do not interrupt the upgrade when upgrading, otherwise the device may be damaged;\r\n";

const int kInputs[] = {IDC_BTN_BROWSE, IDC_BTN_REFRESH, IDC_CB_COM, IDC_CB_BAUD, IDC_EDIT_PORT, IDC_EDIT_PATH};

// Every data packet answered 20 ms late: a transfer long enough to act during it.
const char* const kSlowDevice = "4+:delay=20";

// Where the screenshots go, if the run asked for them.
void Screenshot(HWND window, const std::string& name)
{
    const std::string path = ScreenshotPathAfterRepaint(window, name);
    if (path.empty()) return;
    ASSERT_TRUE(SaveWindowPng(window, path)) << path;
    // A picture, not a blank rectangle.
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(ReadStoredPng(path, width, height, rgba));
    size_t differing = 0;
    for (size_t i = 4; i < rgba.size(); i += 4) differing += rgba[i] != rgba[0] || rgba[i + 1] != rgba[1];
    EXPECT_GT(differing, rgba.size() / 40) << path << " is nearly uniform";
}

class VantixWindow : public testing::Test {
protected:
    void SetUp() override
    {
        VANTIX_SKIP_WITHOUT_DAEMON();
        m_peer = MakeDaemonSimPeer();
        m_port = DaemonDataPort();  // the daemon's line, whatever device it serves
        m_entry = std::make_unique<CSerialCommEntry>("\\Device\\VantixGui0", m_port);
        m_plain = McuImage();
        m_imagePath = m_dir.Write("app.bin", m_plain);
    }

    void StartDevice(const std::string& faults = "-")
    {
        std::string error;
        ASSERT_TRUE(m_peer->Start(faults, 0, &error)) << error;
    }

    CVantixProcess& Launch()
    {
        m_app = std::make_unique<CVantixProcess>(m_dir.PathOf("stdout.txt"));
        return *m_app;
    }

    const CGuiDriver& Window() { return m_app->Window(); }

    // COM, PORT and PATH chosen for an update of the test image.
    void ChooseDevice(const std::string& path)
    {
        ASSERT_TRUE(Window().SelectCom(m_port + " ")) << "no entry for " << m_port;
        Window().SetText(IDC_EDIT_PORT, "A1");
        Window().SetText(IDC_EDIT_PATH, path);
    }

    void ExpectIdle()
    {
        EXPECT_EQ(Window().Text(IDC_BTN_UPDATA), "UPDATA");
        for (int id : kInputs) EXPECT_TRUE(Window().Enabled(id)) << id;
    }

    void ExpectRunning()
    {
        EXPECT_EQ(Window().Text(IDC_BTN_UPDATA), "STOP");
        for (int id : kInputs) EXPECT_FALSE(Window().Enabled(id)) << id;
    }

    bool WaitForProgress(int atLeast, int timeoutMs)
    {
        return WaitFor([&] { return Window().Progress().position >= atLeast; }, timeoutMs);
    }

    std::string ConsoleOutput() const
    {
        const std::vector<uint8_t> bytes = ReadFileBytes(m_dir.PathOf("stdout.txt"));
        return std::string(bytes.begin(), bytes.end());
    }

    CTempDir m_dir;
    std::unique_ptr<ISimPeer> m_peer;
    std::string m_port;
    std::unique_ptr<CSerialCommEntry> m_entry;
    Bytes m_plain;
    std::string m_imagePath;
    std::unique_ptr<CVantixProcess> m_app;
};

TEST_F(VantixWindow, StartsAsTheOperatorKnowsIt)
{
    Launch();
    const CGuiDriver& w = Window();
    EXPECT_EQ(w.Text(IDC_EDIT_PORT), "A1");
    EXPECT_EQ(w.Text(IDC_EDIT_PATH), "C:\\");
    EXPECT_EQ(w.BaudSelection(), "115200");
    EXPECT_EQ(w.Log(), kHelpText);
    EXPECT_EQ(w.Status(), "");
    EXPECT_EQ(w.Focus(), w.Item(IDC_BTN_REFRESH));
    ExpectIdle();

    // The registered port is listed as "COMn NAME " and the first entry in
    // the list's own order is chosen.
    const std::vector<std::string> entries = w.ComEntries();
    EXPECT_NE(std::find(entries.begin(), entries.end(), m_port + " \\Device\\VantixGui0 "), entries.end())
        << testing::PrintToString(entries);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(w.ComSelection(), entries.front());

    const CGuiDriver::SProgress bar = w.Progress();
    EXPECT_EQ(bar.position, 0);
    EXPECT_FALSE(bar.busy);
    Screenshot(w.Dialog(), "vantix-idle");

    // The system menu's About item opens the About box.
    ::PostMessageW(w.Dialog(), WM_SYSCOMMAND, 16, 0);
    HWND about = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (about = w.FindWindowOfProcess(L"关于 VANTIX")) != nullptr; }, 10000));
    Screenshot(about, "vantix-about");
    ::PostMessageW(about, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_TRUE(WaitFor([&] { return !::IsWindow(about); }, 5000));
}

TEST_F(VantixWindow, UpdatesTheDeviceAndLogsWhatTheCommandLogs)
{
    StartDevice(kSlowDevice);
    Launch();
    ChooseDevice(m_imagePath);
    Window().Click(IDC_BTN_UPDATA);
    ASSERT_TRUE(WaitFor([&] { return Window().Text(IDC_BTN_UPDATA) == "STOP"; }, 5000));
    ExpectRunning();

    const int packets = static_cast<int>(m_plain.size() / 128);
    ASSERT_TRUE(WaitForProgress(packets / 3, 30000)) << Window().Log();
    EXPECT_EQ(Window().Progress().upper, packets);
    EXPECT_EQ(Window().Status(), "MCU Fw Unencrypt\r\n");
    Screenshot(Window().Dialog(), "vantix-transfer");

    ASSERT_TRUE(Window().WaitForLog("### Succeed ! ###", 60000)) << Window().Log();
    const SSimReport report = m_peer->Report(1, 10000);
    EXPECT_EQ(report.session.image, m_plain) << "the device holds something else";
    EXPECT_EQ(report.overtakingFrames, 0u);
    ASSERT_TRUE(WaitFor([&] { return Window().Text(IDC_BTN_UPDATA) == "UPDATA"; }, 5000));
    ExpectIdle();
    const CGuiDriver::SProgress bar = Window().Progress();
    EXPECT_EQ(bar.upper, packets);
    EXPECT_EQ(bar.position, packets);
    EXPECT_FALSE(bar.busy);
    Screenshot(Window().Dialog(), "vantix-success");
    const std::string windowLog = Window().Log();
    ASSERT_TRUE(windowLog.starts_with(kHelpText));

    // The same run by the command: the same log, line for line, after the
    // line that names the port, which the window shows in its COM box.
    StartDevice(kSlowDevice);
    const SProcessResult command = RunProcess(VANTIX_EXE, {"update", "--com", m_port, m_imagePath});
    ASSERT_EQ(command.exitCode, 0) << command.err;
    const std::string commandLog = WithCrLf(command.out);
    const std::string portLine = "port " + m_port + " at 115200 baud\r\n";
    ASSERT_EQ(commandLog.rfind(portLine, 0), 0u) << commandLog;
    EXPECT_EQ(ComparableLog(windowLog.substr(kHelpText.size())), ComparableLog(commandLog.substr(portLine.size())));
    EXPECT_EQ(m_peer->Report(1, 10000).session.image, m_plain);

    // The console trace of the port's close, in the Chinese code page.
    EXPECT_NE(ConsoleOutput().find("\xB9\xD8\xB1\xD5\xB4\xAE\xBF\xDA"), std::string::npos) << "关闭串口 in GBK";
}

// The system's open-file dialog: the image kinds to choose from, the chosen
// file's whole path into PATH, nothing changed on cancel.
TEST_F(VantixWindow, BrowseOffersTheImageKindsAndTakesTheChosenFile)
{
    Launch();
    const CGuiDriver& w = Window();
    constexpr int kFileTypes = 0x470, kFileNameCombo = 0x47C, kFileNameEdit = 0x480;
    auto openBrowse = [&] {
        w.Click(IDC_BTN_BROWSE);
        HWND box = nullptr;
        EXPECT_TRUE(WaitFor([&] { return (box = w.FindWindowOfProcess(L"")) != nullptr; }, 10000));
        return box;
    };
    // The file name's edit: inside the name combo box (at any depth), or edt1.
    auto fileNameEdit = [](HWND box) {
        HWND found = ::GetDlgItem(box, kFileNameEdit);
        if (HWND combo = ::GetDlgItem(box, kFileNameCombo)) {
            ::EnumChildWindows(combo, [](HWND child, LPARAM result) {
                wchar_t name[16] = {};
                ::GetClassNameW(child, name, 16);
                if (std::wstring(name) != L"Edit") return TRUE;
                *reinterpret_cast<HWND*>(result) = child;
                return FALSE;
            }, reinterpret_cast<LPARAM>(&found));
        }
        return found;
    };

    HWND box = openBrowse();
    ASSERT_TRUE(box);
    HWND types = ::GetDlgItem(box, kFileTypes);
    std::vector<std::string> kinds;
    const int count = static_cast<int>(::SendMessageW(types, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t text[64] = {};
        ::SendMessageW(types, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        kinds.push_back(WideToUtf8(text));
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"All(*.*)", "MCU(*.bin)", "Intel HEX(*.hex;*.ihx;*.ihex)",
                                               "S-record(*.s19;*.s28;*.s37;*.srec;*.mot;*.s)", "FPGA(*.jed)",
                                               "HTML(*.html)"}));
    EXPECT_EQ(::SendMessageW(types, CB_GETCURSEL, 0, 0), 0);
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ASSERT_TRUE(WaitFor([&] { return !::IsWindow(box); }, 5000));
    EXPECT_EQ(w.Text(IDC_EDIT_PATH), "C:\\");

    const std::string chosen = m_dir.Write("选择的固件.bin", m_plain);
    box = openBrowse();
    ASSERT_TRUE(box);
    const std::wstring wide = Utf8ToWide(chosen);
    HWND nameEdit = fileNameEdit(box);
    ASSERT_TRUE(nameEdit);
    ::SendMessageW(nameEdit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(box, IDOK)));
    ASSERT_TRUE(WaitFor([&] { return w.Text(IDC_EDIT_PATH) == chosen; }, 10000)) << w.Text(IDC_EDIT_PATH);
}

TEST_F(VantixWindow, RefusedImageIsShownInABoxThatResetsTheBar)
{
    StartDevice();
    Bytes odd = m_plain;
    odd.resize(odd.size() - 2);  // an MCU image is a whole number of words
    Launch();
    ChooseDevice(m_dir.Write("odd.bin", odd));
    Window().Click(IDC_BTN_UPDATA);
    const std::optional<std::string> box = Window().WaitForMessageBox(20000);
    ASSERT_TRUE(box) << Window().Log();
    EXPECT_EQ(*box, "STM *.bin len err,the length is a multiple of 4!");
    // The lines before the refusal are in the log while the box is open.
    EXPECT_TRUE(Window().WaitForLog("File name : ", 5000)) << Window().Log();
    ASSERT_TRUE(Window().DismissMessageBox());

    ASSERT_TRUE(Window().WaitForLog("### Fail ! ###", 10000)) << Window().Log();
    ASSERT_TRUE(WaitFor([&] { return !Window().Progress().busy; }, 5000));
    const CGuiDriver::SProgress bar = Window().Progress();
    // Position 0 is below the range's lower end: the control holds it there, an empty bar.
    EXPECT_LE(bar.position, bar.lower);
    EXPECT_EQ(bar.lower, 1);
    EXPECT_EQ(bar.upper, static_cast<int>(odd.size() / 128));
    ExpectIdle();
    EXPECT_EQ(m_peer->Report(0, 0).framesReceived, 0u) << "nothing may be sent for a refused image";
}

// 0xFF filler after the image would move its start down, below its place:
// the window refuses it in its box before a byte goes out, and its log never
// shows that start.
TEST_F(VantixWindow, APaddedImageIsRefusedBeforeAnythingIsSent)
{
    StartDevice();
    Bytes padded = m_plain;
    padded.insert(padded.end(), 16, 0xFF);
    Launch();
    for (const Bytes& file : {padded, Encrypted(padded)}) {
        ChooseDevice(m_dir.Write("p16.bin", file));
        Window().Click(IDC_BTN_UPDATA);
        const std::optional<std::string> box = Window().WaitForMessageBox(20000);
        ASSERT_TRUE(box) << Window().Log();
        EXPECT_EQ(*box, "STM *.bin ends in 16 bytes of 0xFF filler, which would move its start down: without it the "
                        "image starts at 0x4000 (end 0xA000 less length 0x6000) !");
        ASSERT_TRUE(Window().DismissMessageBox());
        ASSERT_TRUE(Window().WaitForLog("### Fail ! ###", 10000)) << Window().Log();
        ASSERT_TRUE(WaitFor([&] { return Window().Text(IDC_BTN_UPDATA) == "UPDATA"; }, 5000));
        EXPECT_EQ(Window().Log().find("File start :"), std::string::npos) << Window().Log();
        Window().Click(IDC_BTN_REFRESH);  // an empty log for the next file
        ASSERT_TRUE(WaitFor([&] { return Window().Log().find("File name") == std::string::npos; }, 5000));
    }
    EXPECT_EQ(m_peer->Report(0, 0).framesReceived, 0u) << "nothing may be sent for a padded image";
}

TEST_F(VantixWindow, StopThenStartAtOnceWaitsForTheOldRunAndUpdates)
{
    StartDevice(kSlowDevice);
    Launch();
    ChooseDevice(m_imagePath);
    Window().Click(IDC_BTN_UPDATA);
    ASSERT_TRUE(WaitForProgress(10, 30000)) << Window().Log();

    // STOP: the window is idle as soon as it has handled the press; the
    // worker ends its run on its own.
    Window().ClickAndWait(IDC_BTN_UPDATA);
    ExpectIdle();
    StartDevice(kSlowDevice);
    Window().Click(IDC_BTN_UPDATA);  // UPDATA again, while the old worker may still hold the port

    ASSERT_TRUE(Window().WaitForLog("[02]", 20000)) << Window().Log();
    ASSERT_TRUE(Window().WaitForLog("### Succeed ! ###", 60000)) << Window().Log();
    const std::string log = Window().Log();
    // The first run ended, with its stop, before the second one began.
    const size_t stopped = log.find("Stop !");
    const size_t failed = log.find("### Fail ! ###");
    ASSERT_NE(stopped, std::string::npos) << log;
    ASSERT_NE(failed, std::string::npos) << log;
    EXPECT_LT(stopped, failed);
    EXPECT_LT(failed, log.find("[02]")) << log;
    EXPECT_EQ(log.find("Open "), std::string::npos) << log;
    EXPECT_EQ(m_peer->Report(1, 10000).session.image, m_plain);
    EXPECT_FALSE(Window().WaitForMessageBox(0)) << "no box: the port was free when the second run opened it";
}

TEST_F(VantixWindow, KeywordsInPortListAndSwitchTheModes)
{
    Launch();
    const CGuiDriver& w = Window();
    w.SetText(IDC_EDIT_PORT, "");
    for (char c : std::string("qorel?")) ::SendMessageW(w.Item(IDC_EDIT_PORT), WM_CHAR, static_cast<WPARAM>(c), 0);
    EXPECT_EQ(w.Text(IDC_EDIT_PORT), "QOREL?") << "PORT turns typed letters into capitals";
    w.PressEnter(IDC_EDIT_PORT);
    ASSERT_TRUE(w.WaitForLog("QOREL1 : debug mode (enable)\r\n", 5000)) << w.Log();
    EXPECT_TRUE(w.Log().ends_with("QOREL  : admin mode (disable)\r\nQOREL1 : debug mode (enable)\r\n")) << w.Log();
    EXPECT_EQ(w.Focus(), w.Item(IDC_EDIT_PORT));

    w.SetText(IDC_EDIT_PORT, "QOREL");
    w.PressEnter(IDC_EDIT_PORT);
    EXPECT_EQ(w.WaitForMessageBox(5000).value_or("(none)"), "Enable admin mode!");
    ASSERT_TRUE(w.DismissMessageBox());
    ASSERT_TRUE(WaitFor([&] { return w.Status() == "QOREL  : Admin mode\r\n"; }, 5000)) << w.Status();
    w.PressEnter(IDC_EDIT_PORT);
    EXPECT_EQ(w.WaitForMessageBox(5000).value_or("(none)"), "Disable admin mode!");
    ASSERT_TRUE(w.DismissMessageBox());
    ASSERT_TRUE(WaitFor([&] { return w.Status().empty(); }, 5000)) << w.Status();

    w.SetText(IDC_EDIT_PORT, "QOREL1");
    w.PressEnter(IDC_EDIT_PORT);
    EXPECT_EQ(w.WaitForMessageBox(5000).value_or("(none)"), "Disable debug mode!");
    ASSERT_TRUE(w.DismissMessageBox());
    w.SetText(IDC_EDIT_PORT, "QOREL?");
    w.PressEnter(IDC_EDIT_PORT);
    ASSERT_TRUE(w.WaitForLog("QOREL1 : debug mode (disable)\r\n", 5000)) << w.Log();

    // A blank around the keyword, or Enter elsewhere, does nothing.
    const std::string before = w.Log();
    w.SetText(IDC_EDIT_PORT, " QOREL");
    w.PressEnter(IDC_EDIT_PORT);
    w.SetText(IDC_EDIT_PORT, "QOREL?");
    w.PressEnter(IDC_EDIT_PATH);
    EXPECT_FALSE(w.FindWindowOfProcess(L"VANTIX"));
    EXPECT_EQ(w.Log(), before);
    EXPECT_TRUE(::IsWindow(w.Dialog())) << "Enter never closes the window";

    // REFRESH empties the log and runs the keyword once more.
    w.SetText(IDC_EDIT_PORT, "QOREL");
    w.Click(IDC_BTN_REFRESH);
    EXPECT_EQ(w.WaitForMessageBox(5000).value_or("(none)"), "Enable admin mode!");
    ASSERT_TRUE(w.DismissMessageBox());
    ASSERT_TRUE(WaitFor([&] { return w.Status() == "QOREL  : Admin mode\r\n"; }, 5000));
    EXPECT_EQ(w.Log(), "");
}

// An erase answered seven seconds late: after five the status line says what
// the run waits for and how long it may still, and once the answer has come
// the image's line is back.
TEST_F(VantixWindow, StatusLineSaysWhatALongWaitAwaits)
{
    StartDevice("2:delay=7000");
    Launch();
    ChooseDevice(m_imagePath);
    Window().Click(IDC_BTN_UPDATA);
    const std::string waiting = "still waiting for the boot loader to answer the erase: ";
    ASSERT_TRUE(WaitFor([&] { return Window().Status().starts_with(waiting); }, 30000)) << Window().Status();
    const std::string status = Window().Status();
    EXPECT_NE(status.find(" so far, at most "), std::string::npos) << status;
    EXPECT_TRUE(status.ends_with("; STOP ends the run")) << status;
    EXPECT_EQ(Window().Log().rfind("Send eras...\r\n"), Window().Log().size() - 14) << Window().Log();
    ASSERT_TRUE(Window().WaitForLog("### Succeed ! ###", 60000)) << Window().Log();
    EXPECT_TRUE(WaitFor([&] { return Window().Status() == "MCU Fw Unencrypt\r\n"; }, 5000)) << Window().Status();
    EXPECT_EQ(m_peer->Report(1, 10000).session.image, m_plain);
}

// The mode the window shows is the mode the next run takes: a failing erase
// is decoded with debug mode on, and only logged with it off.
TEST_F(VantixWindow, DebugModeDecidesWhetherAFailingCodeIsDecoded)
{
    Launch();
    const CGuiDriver& w = Window();
    for (const bool debug : {true, false}) {
        StartDevice("2:code=5");  // the erase (the second frame) fails
        ChooseDevice(m_imagePath);
        w.Click(IDC_BTN_UPDATA);
        ASSERT_TRUE(w.WaitForLog("### Fail ! ###", 30000)) << w.Log();
        const std::string log = w.Log();
        EXPECT_NE(log.find("Ack eras err !\r\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("code : 05") != std::string::npos, debug) << log;
        ASSERT_TRUE(WaitFor([&] { return w.Enabled(IDC_BTN_REFRESH); }, 5000));
        if (debug) {
            w.Click(IDC_BTN_REFRESH);  // an empty log for the second run
            w.SetText(IDC_EDIT_PORT, "QOREL1");
            w.PressEnter(IDC_EDIT_PORT);
            EXPECT_EQ(w.WaitForMessageBox(5000).value_or("(none)"), "Disable debug mode!");
            ASSERT_TRUE(w.DismissMessageBox());
            ASSERT_TRUE(WaitFor([&] { return w.Log().empty(); }, 5000)) << w.Log();
        }
    }
}

TEST_F(VantixWindow, RefreshKeepsTheChosenPortAndEmptiesLogAndStatus)
{
    StartDevice();
    Launch();
    ChooseDevice(m_imagePath);
    Window().Click(IDC_BTN_UPDATA);
    ASSERT_TRUE(Window().WaitForLog("### Succeed ! ###", 60000)) << Window().Log();
    ASSERT_TRUE(WaitFor([&] { return Window().Enabled(IDC_BTN_REFRESH); }, 5000));
    EXPECT_FALSE(Window().Status().empty());

    Window().Click(IDC_BTN_REFRESH);
    ASSERT_TRUE(WaitFor([&] { return Window().Log().empty(); }, 5000)) << Window().Log();
    EXPECT_EQ(Window().Status(), "");
    EXPECT_TRUE(Window().ComSelection().starts_with(m_port + " ")) << Window().ComSelection();
}

TEST_F(VantixWindow, ClosingDuringARunStopsItAndEndsCleanly)
{
    StartDevice(kSlowDevice);
    Launch();
    ChooseDevice(m_imagePath);
    Window().Click(IDC_BTN_UPDATA);
    ASSERT_TRUE(WaitForProgress(10, 30000)) << Window().Log();

    ::PostMessageW(Window().Dialog(), WM_CLOSE, 0, 0);
    DWORD exitCode = 1;
    ASSERT_TRUE(m_app->WaitForExit(static_cast<int>(AtMostMs(500 + 1000 + kClosePauseMs, 5000)), &exitCode))
        << "the window did not close";
    EXPECT_EQ(exitCode, 0u);
    EXPECT_NE(ConsoleOutput().find("\xB9\xD8\xB1\xD5\xB4\xAE\xBF\xDA"), std::string::npos) << "the port was not closed";
    EXPECT_FALSE(m_peer->Report(0, 0).session.ended) << "a stopped run sends no stop packet";
}

TEST_F(VantixWindow, NoUsableComEntryIsAnInvalidArgument)
{
    // A listed port whose name holds no "(COM": its entry is a single blank.
    const CSerialCommEntry odd("\\Device\\VantixOdd", "XY");
    Launch();
    ASSERT_TRUE(Window().SelectCom(" "));
    Window().Click(IDC_BTN_UPDATA);
    EXPECT_EQ(Window().WaitForMessageBox(5000).value_or("(none)"), "Invalid argument.");
    ASSERT_TRUE(Window().DismissMessageBox());
    ExpectIdle();

    ::SendMessageW(Window().Item(IDC_CB_COM), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    Window().Click(IDC_BTN_UPDATA);
    EXPECT_EQ(Window().WaitForMessageBox(5000).value_or("(none)"), "Invalid argument.");
    ASSERT_TRUE(Window().DismissMessageBox());
    ExpectIdle();
    EXPECT_EQ(Window().Log(), kHelpText) << "no run may start";
}

TEST_F(VantixWindow, PortThatCannotBeOpenedIsRefusedWithTheReason)
{
    // Listed, but no device behind it: an adapter unplugged since the last REFRESH.
    const CSerialCommEntry gone("\\Device\\VantixGone", "COM198");
    Launch();
    ChooseDevice(m_imagePath);
    ASSERT_TRUE(Window().SelectCom("COM198 "));
    Window().Click(IDC_BTN_UPDATA);
    EXPECT_EQ(Window().WaitForMessageBox(5000).value_or("(none)"),
              "Open COM198 \\Device\\VantixGone  err !\r\n\r\nnot found");
    ASSERT_TRUE(Window().DismissMessageBox());
    ExpectIdle();
    EXPECT_EQ(Window().Log(), kHelpText) << "no run may start";
}

TEST_F(VantixWindow, MalformedSettingsAreNamedAndOtherKeywordsWork)
{
    HKEY key = nullptr;
    const std::wstring path = L"Software\\应用程序向导生成的本地应用程序\\VANTIX\\Settings";
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    auto set = [&](const wchar_t* name, const std::wstring& text) {
        ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    };
    set(L"FwKey", L"00112233");
    set(L"KeywordList", L"MODES?");
    ::RegCloseKey(key);
    struct SCleanUp {
        std::wstring path;
        ~SCleanUp() { ::RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str()); }
    } cleanUp{path};

    m_app = std::make_unique<CVantixProcess>(m_dir.PathOf("stdout.txt"), false);
    // The box comes before the window.
    HWND box = nullptr;
    CGuiDriver startUp(nullptr, m_app->Pid());
    ASSERT_TRUE(WaitFor([&] { return (box = startUp.FindWindowOfProcess(L"VANTIX")) != nullptr; }, 30000));
    const std::string text = WideToUtf8([&] {
        wchar_t buffer[512] = {};
        ::GetDlgItemTextW(box, 0xFFFF, buffer, 512);
        return std::wstring(buffer);
    }());
    EXPECT_EQ(text, "FwKey must be 16 hexadecimal digits; the default is used.\r\n");
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);

    const CGuiDriver& w = Window();
    w.SetText(IDC_EDIT_PORT, "MODES?");
    w.PressEnter(IDC_EDIT_PORT);
    ASSERT_TRUE(w.WaitForLog("QOREL1 : debug mode (enable)\r\n", 5000)) << w.Log();
    EXPECT_TRUE(w.Log().ends_with("QOREL  : admin mode (disable)\r\nQOREL1 : debug mode (enable)\r\n")) << w.Log();
    // The default keyword is an ordinary PORT text now.
    const std::string before = w.Log();
    w.SetText(IDC_EDIT_PORT, "QOREL?");
    w.PressEnter(IDC_EDIT_PORT);
    EXPECT_EQ(w.Log(), before);
}

}  // namespace
}  // namespace vantix::test
