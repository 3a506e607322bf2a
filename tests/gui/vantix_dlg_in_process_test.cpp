// The main dialog on a thread of this test program: files dropped on it (a
// drop's handle lives in the window's own process), and its thread held up
// by a message hook of this program during a long transfer.

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "gui/res/resource.h"
#include "gui/vantix_dlg.h"
#include "gui_driver_win32.h"
#include "run_log_text.h"
#include "serial/fake_port_enum_os.h"
#include "serial/list_serial_ports.h"
#include "support/daemon_peer.h"
#include "support/image_builder.h"
#include "support/run_process.h"
#include "support/serial_comm_entry_win32.h"
#include "support/sim_peer.h"
#include "support/temp_dir.h"
#include "support/time_bounds.h"
#include "win32/utf16_win32.h"

namespace vantix::test {
namespace {

// A drop as the shell makes it: wide paths, each ended by a zero, and one more zero.
HDROP MakeDrop(const std::vector<std::string>& paths)
{
    std::wstring list;
    for (const std::string& path : paths) list += Utf8ToWide(path) + L'\0';
    list += L'\0';
    HGLOBAL memory = ::GlobalAlloc(GHND, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::copy(list.begin(), list.end(), reinterpret_cast<wchar_t*>(drop + 1));
    ::GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

class DialogInProcess : public testing::Test {
protected:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
        ::InitCommonControlsEx(&controls);
        m_thread = std::thread([this] {
            CVANTIXDlg dialog({}, m_enumerate);
            m_dialog = &dialog;
            dialog.DoModal();
        });
        m_window.emplace(CGuiDriver::Find(::GetCurrentProcessId(), 30000));
    }

    void TearDown() override
    {
        if (m_window) {
            while (m_window->DismissMessageBox()) {
            }
            ::PostMessageW(m_window->Dialog(), WM_CLOSE, 0, 0);
        }
        if (m_thread.joinable()) m_thread.join();
    }

    void Drop(const std::vector<std::string>& paths) const
    {
        ::PostMessageW(m_window->Dialog(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(paths)), 0);
    }

    std::optional<CGuiDriver> m_window;
    std::thread m_thread;
    std::atomic<CVANTIXDlg*> m_dialog{nullptr};
    PortEnumFactory m_enumerate;  // the system's, unless a test scripts one
};

TEST_F(DialogInProcess, SystemMenuOffersTheAboutBox)
{
    HMENU menu = ::GetSystemMenu(m_window->Dialog(), FALSE);
    wchar_t item[64] = {};
    ASSERT_GT(::GetMenuStringW(menu, 16, item, 64, MF_BYCOMMAND), 0);
    EXPECT_EQ(WideToUtf8(item), "关于 VANTIX(&A)...");
    const int count = ::GetMenuItemCount(menu);
    ASSERT_GE(count, 3);
    // After a separator, About and then Station... (station_window_test.cpp).
    EXPECT_EQ(::GetMenuItemID(menu, count - 2), 16u);
    EXPECT_TRUE(::GetMenuState(menu, static_cast<UINT>(count - 3), MF_BYPOSITION) & MF_SEPARATOR);
}

// An edit of PORT reads the fields back from the controls while a line the
// worker wrote may not be shown yet: that line must still reach the log box.
TEST_F(DialogInProcess, AnEditBeforeALineIsShownDoesNotLoseTheLine)
{
    const CGuiDriver& w = *m_window;
    for (int i = 0; i < 50; ++i) {
        const std::string line = "line " + std::to_string(i) + " from the worker\r\n";
        m_dialog.load()->Output().Log(line);
        // Sent: handled before the posted news of the line.
        w.SetText(IDC_EDIT_PORT, i % 2 ? "A1" : "C1");
    }
    ASSERT_TRUE(w.WaitForLog("line 49 from the worker\r\n", 5000)) << w.Log();
    const std::string log = w.Log();
    for (int i = 0; i < 50; ++i) {
        EXPECT_NE(log.find("line " + std::to_string(i) + " from the worker\r\n"), std::string::npos) << i;
    }
    EXPECT_EQ(w.Text(IDC_EDIT_PORT), "A1");
}

TEST_F(DialogInProcess, TheLastOfSeveralDroppedFilesIsTakenWithCaretAndFocus)
{
    const CGuiDriver& w = *m_window;
    Drop({"C:\\images\\one.bin", "C:\\images\\two.jed", "C:\\images\\three.html"});
    ASSERT_TRUE(WaitFor([&] { return w.Text(IDC_EDIT_PATH) == "C:\\images\\three.html"; }, 5000)) << w.Text(IDC_EDIT_PATH);
    DWORD start = 0, end = 0;
    ::SendMessageW(w.Item(IDC_EDIT_PATH), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 20u);
    EXPECT_EQ(end, 20u);
    EXPECT_EQ(w.Focus(), w.Item(IDC_EDIT_PATH));
}

TEST_F(DialogInProcess, ALongPathWithChineseCharactersIsTakenWhole)
{
    std::string path = "C:\\固件\\";
    while (Utf8ToWide(path).size() < 300) path += "子目录-версия-" + std::to_string(path.size()) + "\\";
    path += "应用程序.bin";
    ASSERT_GT(Utf8ToWide(path).size(), 260u);
    Drop({path});
    ASSERT_TRUE(WaitFor([&] { return m_window->Text(IDC_EDIT_PATH) == path; }, 5000)) << m_window->Text(IDC_EDIT_PATH);
}

// The port enumeration fails: its text in a box, the COM list empty.
class DialogWithFailingPortList : public DialogInProcess {
protected:
    static std::unique_ptr<IPortEnumOs> Failing()
    {
        auto os = std::make_unique<CFakePortEnumOs>();
        os->interfaces.push_back({"\\\\?\\usb#vid_0403", "USB Serial Port (COM5)", "USB Serial Port", std::nullopt});
        os->enumFailure = SFakeFailure{1, 1359};  // the second interface cannot be read
        return os;
    }
    void SetUp() override
    {
        m_enumerate = Failing;
        try {
            std::vector<SSerInfo> ports;
            ListSerialPorts(ports, *Failing());
        } catch (const CPortListError& error) {
            m_expected = error.what();
        }
        ASSERT_FALSE(m_expected.empty()) << "the scripted enumeration did not fail";
        m_thread = std::thread([this] {
            CVANTIXDlg dialog({}, m_enumerate);
            dialog.DoModal();
        });
        // The box comes up during the dialog's initialisation, before the window is ready to drive.
        CGuiDriver early(nullptr, ::GetCurrentProcessId());
        EXPECT_EQ(early.WaitForMessageBox(30000).value_or("(none)"), m_expected);
        EXPECT_TRUE(early.DismissMessageBox());
        m_window.emplace(CGuiDriver::Find(::GetCurrentProcessId(), 30000));
    }
    std::string m_expected;
};

TEST_F(DialogWithFailingPortList, ShowsTheErrorAndLeavesTheListEmpty)
{
    EXPECT_TRUE(m_window->ComEntries().empty());
    EXPECT_EQ(m_window->ComSelection(), "");
    // REFRESH tells it again.
    m_window->Click(IDC_BTN_REFRESH);
    EXPECT_EQ(m_window->WaitForMessageBox(5000).value_or("(none)"), m_expected);
    EXPECT_TRUE(m_window->DismissMessageBox());
    EXPECT_TRUE(m_window->ComEntries().empty());
}

// A drop during a run changes PATH, not what the run sends.
class DialogInProcessWithDevice : public DialogInProcess {
protected:
    void SetUp() override
    {
        VANTIX_SKIP_WITHOUT_DAEMON();
        m_peer = MakeDaemonSimPeer();
        m_entry = std::make_unique<CSerialCommEntry>("\\Device\\VantixDrop0", DaemonDataPort());
        DialogInProcess::SetUp();
    }

    std::unique_ptr<ISimPeer> m_peer;
    std::unique_ptr<CSerialCommEntry> m_entry;
};

TEST_F(DialogInProcessWithDevice, AFileDroppedDuringARunChangesOnlyPath)
{
    CTempDir dir;
    // A path long and foreign enough to be cut or garbled by narrow APIs,
    // in folders of a length every file system takes.
    std::string folder = dir.PathOf("固件");
    ASSERT_TRUE(::CreateDirectoryW(Utf8ToWide(folder).c_str(), nullptr));
    for (int depth = 1; Utf8ToWide(folder).size() < 280; ++depth) {
        folder += "\\长路径-версия-" + std::to_string(depth);
        ASSERT_TRUE(::CreateDirectoryW(Utf8ToWide(folder).c_str(), nullptr)) << ::GetLastError();
    }
    const Bytes sent = McuImage();
    const std::string path = folder + "\\应用.bin";
    {
        HANDLE file = ::CreateFileW(Utf8ToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ::WriteFile(file, sent.data(), static_cast<DWORD>(sent.size()), &written, nullptr);
        ::CloseHandle(file);
    }
    const std::string other = dir.Write("other.bin", McuImage({.length = 0x4000, .endOffset = 0x8000}));

    std::string error;
    ASSERT_TRUE(m_peer->Start("4+:delay=20", 0, &error)) << error;
    const CGuiDriver& w = *m_window;
    ASSERT_TRUE(w.SelectCom(DaemonDataPort() + " "));
    Drop({path});
    ASSERT_TRUE(WaitFor([&] { return w.Text(IDC_EDIT_PATH) == path; }, 5000));
    w.Click(IDC_BTN_UPDATA);
    ASSERT_TRUE(WaitFor([&] { return w.Progress().position >= 10; }, 30000)) << w.Log();

    Drop({other});
    ASSERT_TRUE(WaitFor([&] { return w.Text(IDC_EDIT_PATH) == other; }, 5000));
    ASSERT_TRUE(w.WaitForLog("### Succeed ! ###", 60000)) << w.Log();
    EXPECT_EQ(m_peer->Report(1, 10000).session.image, sent);
    EXPECT_NE(w.Log().find("应用.bin"), std::string::npos) << "the log names the file whole";
}

// Holds the dialog's thread in its message loop, as a slow log box or a
// long handler would, and counts what queued up for it meanwhile. Wine
// keeps every message posted to a thread (measured here: 30,000 posts to a
// thread that read none, every one delivered); Windows keeps at most 10,000
// and refuses the rest, so the hook drops what Windows would have.
struct SHoldState {
    std::atomic<bool> holding{false}, released{false}, taken{false}, counting{false};
    std::atomic<int> queued{0}, dropped{0};
};

class CThreadHold {
public:
    static constexpr UINT kMsgHold = WM_APP + 0x300;     // posted to the dialog: its thread waits for Release
    static constexpr UINT kMsgHoldEnd = WM_APP + 0x301;  // posted by the hold behind all that queued up
    static constexpr int kQueueQuota = 10000;             // Windows' limit of posted messages per thread

    explicit CThreadHold(HWND dialog) : m_dialog(dialog)
    {
        s.holding = s.released = s.taken = s.counting = false;
        s.queued = s.dropped = 0;
        m_hook = ::SetWindowsHookExW(WH_GETMESSAGE, TakeFromQueue, nullptr,
                                     ::GetWindowThreadProcessId(dialog, nullptr));
    }
    ~CThreadHold()
    {
        Release();
        WaitFor([] { return !s.holding; }, 10000);
        if (m_hook) ::UnhookWindowsHookEx(m_hook);
    }
    CThreadHold(const CThreadHold&) = delete;
    CThreadHold& operator=(const CThreadHold&) = delete;

    bool Hooked() const { return m_hook != nullptr; }
    // Returns once the dialog's thread waits.
    bool Hold() const
    {
        ::PostMessageW(m_dialog, kMsgHold, 0, 0);
        return WaitFor([] { return s.holding.load(); }, 10000);
    }
    void Release() { s.released = true; }
    // Returns once the dialog's thread has taken all that had queued up for it during the hold.
    static bool WaitUntilTaken(int timeoutMs)
    {
        return WaitFor([] { return s.taken.load(); }, timeoutMs);
    }
    // The posted messages that were queued when the thread came back, and
    // how many of them Windows would have refused.
    static int Queued() { return s.queued; }
    static int Dropped() { return s.dropped; }

private:
    // Sees each posted message as the dialog's thread takes it from its queue.
    static LRESULT CALLBACK TakeFromQueue(int code, WPARAM removal, LPARAM lParam)
    {
        if (code == HC_ACTION && removal == PM_REMOVE) Take(*reinterpret_cast<MSG*>(lParam));
        return ::CallNextHookEx(nullptr, code, removal, lParam);
    }

    static void Take(MSG& msg)
    {
        if (msg.message == kMsgHold) {
            s.holding = true;
            while (!s.released) ::Sleep(10);
            ::PostMessageW(msg.hwnd, kMsgHoldEnd, 0, 0);
            s.counting = true;
            s.holding = false;
            msg.message = WM_NULL;
        } else if (msg.message == kMsgHoldEnd) {
            s.counting = false;
            s.taken = true;
            msg.message = WM_NULL;
        } else if (s.counting && ++s.queued > kQueueQuota) {
            ++s.dropped;
            msg.message = WM_NULL;
        }
    }

    // Shared with the dialog's thread; static, so that a late call of the hook still finds it.
    static inline SHoldState s;
    HWND m_dialog;
    HHOOK m_hook = nullptr;
};

// The run ends while the window's thread is held: the worker goes on
// without it, and when the thread comes back the window shows the whole
// run and goes idle.
TEST_F(DialogInProcessWithDevice, AWindowThreadHeldUpDuringALongTransferLosesNothing)
{
    const CGuiDriver& w = *m_window;
    CTempDir dir;
    // 16,384 packets: more progress steps than Windows queues for a thread that reads none.
    const Bytes image = McuImage({.length = 0x200000, .endOffset = 0x204000});
    const int packets = static_cast<int>(image.size() / 128);
    const std::string path = dir.Write("large.bin", image);
    std::string error;
    ASSERT_TRUE(m_peer->Start("-", 0, &error)) << error;
    ASSERT_TRUE(w.SelectCom(DaemonDataPort() + " "));
    w.SetText(IDC_EDIT_PATH, path);
    const std::string helpText = w.Log();

    CThreadHold hold(w.Dialog());
    ASSERT_TRUE(hold.Hooked()) << ::GetLastError();
    w.Click(IDC_BTN_UPDATA);
    // Early in the transfer as the device sees it (the window may lag behind).
    ASSERT_TRUE(WaitFor([&] { return m_peer->Report(0, 0).framesReceived >= 200; }, 30000)) << w.Log();
    ASSERT_TRUE(hold.Hold());

    // Nothing may touch the window now: a sent message would wait for the held thread.
    const SSimReport report = m_peer->Report(1, 120000);
    // The stop answered, the worker closes the port, writes the result line and leaves.
    ::Sleep(static_cast<DWORD>(AtMostMs(kClosePauseMs, 1000)));
    hold.Release();
    EXPECT_EQ(report.session.image, image) << "the worker did not go on without the window";

    ASSERT_TRUE(hold.WaitUntilTaken(60000)) << hold.Queued() << " posted messages taken so far";
    EXPECT_LT(hold.Queued(), 100) << "the run flooded the window's queue; Windows would have dropped "
                                  << hold.Dropped() << " posts";
    ASSERT_TRUE(WaitFor([&] { return w.Text(IDC_BTN_UPDATA) == "UPDATA"; }, 10000)) << "the window never saw the run end";
    EXPECT_TRUE(w.Enabled(IDC_BTN_REFRESH));
    const CGuiDriver::SProgress bar = w.Progress();
    EXPECT_EQ(bar.upper, packets);
    EXPECT_EQ(bar.position, packets);
    ASSERT_TRUE(w.WaitForLog("### Succeed ! ###\r\n\r\n", 5000)) << w.Log();
    const std::string windowLog = w.Log();
    ASSERT_TRUE(windowLog.starts_with(helpText));

    // The same run by the command: the same log, line for line.
    ASSERT_TRUE(m_peer->Start("-", 0, &error)) << error;
    const SProcessResult command = RunProcess(VANTIX_EXE, {"update", "--com", DaemonDataPort(), path});
    ASSERT_EQ(command.exitCode, 0) << command.err;
    // The command's log begins with the port and its baud rate, which the window shows in its own fields.
    const std::string commandLog = WithCrLf(command.out);
    const std::string portLine = "port " + DaemonDataPort() + " at 115200 baud\r\n";
    ASSERT_EQ(commandLog.rfind(portLine, 0), 0u) << commandLog;
    EXPECT_EQ(ComparableLog(windowLog.substr(helpText.size())), ComparableLog(commandLog.substr(portLine.size())));
}

}  // namespace
}  // namespace vantix::test
