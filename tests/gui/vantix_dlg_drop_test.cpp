// Files dropped on the main dialog. A drop's handle lives in the window's
// own process, so the dialog runs here, on a thread of this test program.

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "gui/res/resource.h"
#include "gui/vantix_dlg.h"
#include "gui_driver_win32.h"
#include "serial/fake_port_enum_os.h"
#include "serial/list_serial_ports.h"
#include "support/daemon_peer.h"
#include "support/image_builder.h"
#include "support/serial_comm_entry_win32.h"
#include "support/sim_peer.h"
#include "support/temp_dir.h"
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
    ASSERT_GE(count, 2);
    EXPECT_EQ(::GetMenuItemID(menu, count - 1), 16u);
    EXPECT_TRUE(::GetMenuState(menu, static_cast<UINT>(count - 2), MF_BYPOSITION) & MF_SEPARATOR);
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

}  // namespace
}  // namespace vantix::test
