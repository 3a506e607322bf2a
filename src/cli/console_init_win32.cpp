#include "cli/console_init.h"

#include <windows.h>
#include <shellapi.h>

#include <io.h>

#include <atomic>
#include <string>
#include <vector>

namespace vantix::cli {

namespace {

std::string ToUtf8(const wchar_t* text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

std::atomic<bool> g_interrupted{false};

BOOL WINAPI OnConsoleControl(DWORD type)
{
    if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT || type == CTRL_CLOSE_EVENT) {
        g_interrupted = true;
        return TRUE;
    }
    return FALSE;
}

}  // namespace

// The serial port is a HANDLE, not a descriptor: no file opened later can
// take the place of a missing standard stream.
bool ReserveStandardStreams() { return true; }

void CatchInterrupts() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

bool Interrupted() { return g_interrupted; }

// Windows has no SIGPIPE: a write to a pipe without a reader just fails.
void SurviveLostReaders() {}

bool IsTerminal(std::FILE* stream)
{
    // A process started without a standard handle has a stream with no
    // descriptor behind it, which the runtime's checks would not forgive.
    const int fd = _fileno(stream);
    return fd >= 0 && _isatty(fd) != 0;
}


int TerminalColumns(std::FILE* stream)
{
    if (!IsTerminal(stream)) return 0;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    const auto console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (!GetConsoleScreenBufferInfo(console, &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

// A console's input is key presses: a typed line cannot be seen before it is read.
bool FollowsTypedLines(std::FILE*, std::FILE*) { return false; }

bool TypedLineWaiting(std::FILE*) { return false; }

bool AwaitInput(std::FILE*, int) { return true; }

size_t ReadInput(std::FILE* input, char* buffer, size_t size)
{
    const int n = _read(_fileno(input), buffer, static_cast<unsigned>(size));
    return n > 0 ? static_cast<size_t>(n) : 0;
}

void InitConsole(int& argc, char**& argv)
{
    SetConsoleOutputCP(CP_UTF8);
    // A crash must end the program, not wait on an error dialog.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return;
    static std::vector<std::string> storage;
    static std::vector<char*> pointers;
    storage.clear();
    for (int i = 0; i < count; ++i) storage.push_back(ToUtf8(wide[i]));
    LocalFree(wide);
    pointers.clear();
    for (std::string& s : storage) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    argc = count;
    argv = pointers.data();
}

}  // namespace vantix::cli
