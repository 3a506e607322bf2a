/*
 * Fetches the system's message for an error code as UTF-8, without its closing full stop and line
 * break.
 */
#include "win32/system_text_win32.h"

#include <windows.h>

#include "win32/utf16_win32.h"

namespace vantix {

std::string SystemErrorText(unsigned long code)
{
    wchar_t* text = nullptr;
    // With no arguments passed, inserts such as %1 must stay unexpanded. The system allocates the
    // buffer, hence LocalFree below.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string result = n && text ? WideToUtf8(std::wstring_view(text, n)) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!result.empty() && (result.back() == '.' || result.back() == '\r' || result.back() == '\n' ||
                               result.back() == ' '))
        result.pop_back();
    return result;
}

}  // namespace vantix
