// VANTIX.exe: prepares the common controls, reads the window's settings,
// runs the main dialog modally and ends with it.

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "gui/vantix_dlg.h"
#include "gui/window_settings_win32.h"
#include "win32/dialog.h"
#include "win32/utf16_win32.h"

namespace vantix {

class CVANTIXApp {
public:
    // False: the program ends when the main dialog has ended.
    bool InitInstance();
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

    CVANTIXDlg dialog(settings);
    dialog.DoModal();
    return false;
}

CVANTIXApp theApp;

}  // namespace vantix

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    vantix::theApp.InitInstance();
    return 0;
}
