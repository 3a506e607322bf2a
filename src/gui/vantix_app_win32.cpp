// VANTIX.exe: prepares the common controls, reads the window's settings,
// runs the main dialog modally and ends with it; or, given a station file,
// the station window (--station FILE [--start]).

#include <windows.h>
#include <commctrl.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "gui/station_dlg.h"
#include "gui/vantix_dlg.h"
#include "gui/window_args.h"
#include "gui/window_settings_win32.h"
#include "win32/dialog.h"
#include "win32/utf16_win32.h"

namespace vantix {

namespace {

// Exit statuses: a command line or a station file that is refused.
constexpr int kExitUsage = 2;
constexpr int kExitRefused = 3;

std::vector<std::string> CommandLineArgs()
{
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    for (int i = 1; argv && i < count; ++i) args.push_back(WideToUtf8(argv[i]));
    if (argv) ::LocalFree(argv);
    return args;
}

}  // namespace

class CVANTIXApp {
public:
    // False: the program ends when the main dialog has ended.
    bool InitInstance();
    int ExitCode() const { return m_exitCode; }

private:
    int m_exitCode = 0;
};

bool CVANTIXApp::InitInstance()
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    CDialog::SetMessageCaption(L"VANTIX");

    SWindowSettings settings;
    std::string refused;
    for (const std::string& line : ReadWindowSettings(settings)) refused += line + "\r\n";
    if (!refused.empty()) {
        ::MessageBoxW(nullptr, Utf8ToWide(refused).c_str(), L"VANTIX", MB_OK | MB_ICONEXCLAMATION);
    }

    std::string usage;
    const std::optional<SWindowArgs> args = ParseWindowArgs(CommandLineArgs(), &usage);
    if (!args) {
        ::MessageBoxW(nullptr, Utf8ToWide(usage).c_str(), L"VANTIX", MB_OK | MB_ICONEXCLAMATION);
        m_exitCode = kExitUsage;
        return false;
    }
    if (args->stationFile) {
        if (!RunStationFile(nullptr, *args->stationFile, settings.run, args->start)) m_exitCode = kExitRefused;
        return false;
    }
    CVANTIXDlg dialog(settings);
    dialog.DoModal();
    return false;
}

CVANTIXApp theApp;

}  // namespace vantix

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    vantix::theApp.InitInstance();
    return vantix::theApp.ExitCode();
}
