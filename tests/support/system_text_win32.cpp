/*
 * Gives the tests Windows' own text for an error code as UTF-8, and two expected codes.
 */
#include "support/system_text.h"

#include <windows.h>

#include "win32/utf16_win32.h"

namespace vantix::test {

std::string SystemErrorText(int code)
{
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the function stores a buffer pointer in text, hence the cast of its
    // address and the LocalFree below. No insert arguments are passed, so inserts stay unexpanded.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string result = n && text ? WideToUtf8(std::wstring_view(text, n)) : std::string();
    if (text) LocalFree(text);
    while (!result.empty() && (result.back() == '.' || result.back() == '\r' || result.back() == '\n' ||
                               result.back() == ' '))
        result.pop_back();
    return result;
}

int FileNotFoundError() { return ERROR_FILE_NOT_FOUND; }

int NoModemLinesError() { return ERROR_NOT_SUPPORTED; }

}  // namespace vantix::test
