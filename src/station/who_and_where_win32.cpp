#include "station/who_and_where.h"

#include <windows.h>

#include "win32/utf16_win32.h"

namespace vantix::station {

std::string HostName()
{
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &length) || length == 0) return "unknown";
    return WideToUtf8(std::wstring(name, length));
}

std::string LoggedInUser()
{
    wchar_t name[257] = {};
    DWORD length = 257;
    if (!GetUserNameW(name, &length) || length <= 1) return "unknown";
    return WideToUtf8(std::wstring(name, length - 1));  // the length counts the terminating zero
}

}  // namespace vantix::station
