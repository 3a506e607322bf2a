/*
 * Runs a program with its output and error on two anonymous pipes, which are drained at the same
 * time, one on a helper thread and one on the caller's, so that the child cannot stall on a full
 * pipe. The exit code is fetched after both pipes have ended. A program that cannot be started
 * yields exitCode -1 and empty texts, while a failure to make the pipes throws.
 */
#include "support/run_program.h"

#include <windows.h>

#include <iterator>
#include <stdexcept>
#include <thread>

#include "ui/utf16_win32.h"

namespace vantix::test {

namespace {

std::wstring Quoted(const std::string& arg)
{
    // Searching the UTF-8 bytes works because these ASCII characters never occur inside a
    // multi-byte sequence.
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return Utf8ToWide(arg);
    std::wstring out = L"\"";
    for (wchar_t c : Utf8ToWide(arg)) {
        // The argument say "hi" becomes "say \"hi\"".
        if (c == L'"') out += L'\\';
        out += c;
    }
    return out + L"\"";
}

// Ends when ReadFile fails, which it does once the pipe is empty and the last write handle is
// closed.
std::string ReadAll(HANDLE pipe)
{
    std::string text;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
    return text;
}

}  // namespace

SProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args)
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outRead, outWrite, errRead, errWrite;
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0) || !CreatePipe(&errRead, &errWrite, &inherit, 0))
        throw std::runtime_error("CreatePipe failed");
    // Both ends were made inheritable; this keeps the read ends out of the child.
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);

    std::wstring commandLine = Quoted(program);
    for (const std::string& a : args) commandLine += L" " + Quoted(a);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process{};
    // Without an application name, Windows takes the program from the first part of the command
    // line, so that part is quoted like the arguments.
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &process);
    // Must happen before reading, or this process's own write handles would keep ReadAll waiting
    // forever.
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    SProgramResult result;
    if (started) {
        // The two readers fill different members, so they need no lock; the join makes err
        // complete before it is returned.
        std::thread errReader([&] { result.err = ReadAll(errRead); });
        result.out = ReadAll(outRead);
        errReader.join();
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        if (GetExitCodeProcess(process.hProcess, &code)) result.exitCode = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(outRead);
    CloseHandle(errRead);
    return result;
}

std::string SiblingProgram(const std::string& name)
{
    wchar_t self[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, self, static_cast<DWORD>(std::size(self)));
    // A length equal to the buffer size means the path was cut off.
    if (n == 0 || n >= std::size(self)) throw std::runtime_error("cannot find the test program's own path");
    std::string path = WideToUtf8(std::wstring_view(self, n));
    return path.substr(0, path.find_last_of("\\/") + 1) + name + ".exe";
}

}  // namespace vantix::test
