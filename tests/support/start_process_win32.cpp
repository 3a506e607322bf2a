/*
 * Starts a process and repeats the attempt only after ERROR_INTERNAL_ERROR; other errors are
 * returned at once.
 */
#include "support/start_process_win32.h"

namespace vantix::test {

BOOL StartProcess(const wchar_t* program, std::wstring& commandLine, BOOL inheritHandles, DWORD flags,
                  STARTUPINFOW& startup, PROCESS_INFORMATION& process)
{
    constexpr int kTries = 5;
    for (int attempt = 1;; ++attempt) {
        if (CreateProcessW(program, commandLine.data(), nullptr, nullptr, inheritHandles, flags, nullptr, nullptr,
                           &startup, &process))
            return TRUE;
        const DWORD why = GetLastError();
        if (why != ERROR_INTERNAL_ERROR || attempt == kTries) {
            // Set again so that the caller's GetLastError() sees the failure of CreateProcessW.
            SetLastError(why);
            return FALSE;
        }
        // Waits 200, 400, 600, then 800 ms: two seconds before the fifth and last try.
        Sleep(200 * attempt);
    }
}

}  // namespace vantix::test
