// window-probe PROGRAM [SECONDS]: starts a Windows program, waits for its
// first visible top-level window, prints that window's caption, closes it as
// an operator would and waits for the program to end. Exit status 0 when
// the window showed and the program ended after the close; 1 otherwise.
// The release tests start the installed VANTIX.exe with it.

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

struct SSearch {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<SSearch*>(param);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    if (pid != search->pid || !::IsWindowVisible(window) || ::GetWindow(window, GW_OWNER)) return TRUE;
    search->found = window;
    return FALSE;
}

std::string Utf8(const std::wstring& text)
{
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr);
    return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: window-probe PROGRAM [SECONDS]\n");
        return 2;
    }
    const DWORD timeoutMs = argc > 2 ? static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)) * 1000 : 30000;
    std::wstring commandLine = L"\"" + std::wstring(argv[1]) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(argv[1], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
        std::fprintf(stderr, "window-probe: cannot start the program (error %lu)\n", ::GetLastError());
        return 1;
    }
    SSearch search{process.dwProcessId, nullptr};
    const ULONGLONG start = ::GetTickCount64();
    while (!search.found && ::GetTickCount64() - start < timeoutMs) {
        if (::WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) break;
        ::EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    }
    int status = 1;
    if (search.found) {
        wchar_t caption[256] = {};
        ::GetWindowTextW(search.found, caption, 256);
        RECT frame{};
        ::GetWindowRect(search.found, &frame);
        std::printf("window: \"%s\" %ldx%ld\n", Utf8(caption).c_str(), frame.right - frame.left,
                    frame.bottom - frame.top);
        ::PostMessageW(search.found, WM_CLOSE, 0, 0);
        if (::WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0) status = 0;
        else std::fprintf(stderr, "window-probe: the program did not end after its window was closed\n");
    } else {
        std::fprintf(stderr, "window-probe: no window within %lu s\n", timeoutMs / 1000);
    }
    if (status != 0) ::TerminateProcess(process.hProcess, 1);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    std::fflush(stdout);
    return status;
}
