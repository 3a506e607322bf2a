#include "cli/port_presence.h"

#include <windows.h>

#include "win32/utf16_win32.h"

namespace vantix::cli {

bool PortPresent(const std::string& name)
{
    const std::string device = name.rfind("\\\\.\\", 0) == 0 ? name.substr(4) : name;
    wchar_t target[512];
    return QueryDosDeviceW(Utf8ToWide(device).c_str(), target, static_cast<DWORD>(std::size(target))) != 0;
}

}  // namespace vantix::cli
