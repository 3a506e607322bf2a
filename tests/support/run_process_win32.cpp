#include "support/run_process.h"

#include <windows.h>

#include <optional>

#include "support/start_process_win32.h"
#include "support/system_text.h"
#include "support/temp_dir.h"
#include "win32/utf16_win32.h"

namespace vantix::test {

namespace {

// Quoting by the rules CommandLineToArgvW undoes.
std::wstring Quoted(const std::wstring& arg)
{
    // An empty argument still needs its quotes, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only before a quote, where each is doubled and one more escapes
        // the quote: one backslash and a quote become three backslashes and a quote. Before any
        // other character they stay as they are.
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    // Trailing backslashes come before the closing quote, so they are doubled to keep it a closing
    // quote: a path with a space that ends in one backslash gets two.
    out.append(2 * backslashes, L'\\');
    out.push_back(L'"');
    return out;
}

// Gives INVALID_HANDLE_VALUE on failure, not null; callers must test for that.
HANDLE InheritableFile(const std::string& path)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(Utf8ToWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Sets variables for the duration of one child start, then restores them.
class CEnvOverride {
public:
    // Changes the environment of this whole process, so other threads see the values too while the
    // object lives.
    explicit CEnvOverride(const std::vector<std::pair<std::string, std::string>>& env)
    {
        for (const auto& [name, value] : env) {
            const std::wstring wideName = Utf8ToWide(name);
            wchar_t old[4096];
            const DWORD n = GetEnvironmentVariableW(wideName.c_str(), old, 4096);
            // The call gives 0 for a variable that is not set; the empty optional then makes the
            // destructor remove the variable.
            m_saved.push_back({wideName, n > 0 && n < 4096 ? std::optional<std::wstring>(old) : std::nullopt});
            SetEnvironmentVariableW(wideName.c_str(), Utf8ToWide(value).c_str());
        }
    }
    ~CEnvOverride()
    {
        for (const auto& [name, value] : m_saved)
            SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
    }

private:
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> m_saved;
};

}  // namespace

SProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& env)
{
    CTempDir dir;
    const std::string outPath = dir.PathOf("stdout");
    const std::string errPath = dir.PathOf("stderr");
    SProcessResult result;
    {
        HANDLE out = InheritableFile(outPath);
        HANDLE err = InheritableFile(errPath);
        std::wstring commandLine = Quoted(Utf8ToWide(program));
        for (const std::string& a : args) commandLine += L" " + Quoted(Utf8ToWide(a));

        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = out;
        startup.hStdError = err;
        PROCESS_INFORMATION process{};
        CEnvOverride overrides(env);
        const bool started = out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
                             StartProcess(Utf8ToWide(program).c_str(), commandLine, TRUE, 0, startup, process);
        const DWORD why = started ? 0 : GetLastError();
        if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
        if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
        if (!started) {
            // Said where a test shows the standard error, so a start that
            // failed is never mistaken for a program that said nothing.
            result.err = "(the test could not start " + program + ": " + std::to_string(why) + ", " +
                         SystemErrorText(static_cast<int>(why)) + ")";
            return result;
        }
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        if (GetExitCodeProcess(process.hProcess, &code)) result.exitCode = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    const auto out = ReadFileBytes(outPath);
    const auto err = ReadFileBytes(errPath);
    result.out.assign(out.begin(), out.end());
    result.err.assign(err.begin(), err.end());
    return result;
}

CChildProcess::~CChildProcess() { Kill(); }

bool CChildProcess::Start(const std::string& program, const std::vector<std::string>& args)
{
    return Start(program, args, "", "");
}

bool CChildProcess::Start(const std::string& program, const std::vector<std::string>& args, const std::string& outPath,
                          const std::string& errPath)
{
    Kill();
    std::wstring commandLine = Quoted(Utf8ToWide(program));
    for (const std::string& a : args) commandLine += L" " + Quoted(Utf8ToWide(a));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    const bool toFiles = !outPath.empty();
    HANDLE out = INVALID_HANDLE_VALUE, err = INVALID_HANDLE_VALUE;
    if (toFiles) {
        out = InheritableFile(outPath);
        err = InheritableFile(errPath);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = out;
        startup.hStdError = err;
    }
    PROCESS_INFORMATION process{};
    const bool started = (!toFiles || (out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE)) &&
                         StartProcess(Utf8ToWide(program).c_str(), commandLine, toFiles, CREATE_NO_WINDOW, startup,
                                      process);
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
    if (!started) return false;
    CloseHandle(process.hThread);
    m_process = reinterpret_cast<intptr_t>(process.hProcess);
    m_ended = false;
    m_exitCode = -1;
    return true;
}

bool CChildProcess::Ended()
{
    if (m_process && !m_ended) {
        m_ended = WaitForSingleObject(reinterpret_cast<HANDLE>(m_process), 0) == WAIT_OBJECT_0;
        DWORD code = 0;
        if (m_ended && GetExitCodeProcess(reinterpret_cast<HANDLE>(m_process), &code)) m_exitCode = static_cast<int>(code);
    }
    return m_ended;
}

void CChildProcess::Kill()
{
    if (!m_process) return;
    const auto process = reinterpret_cast<HANDLE>(m_process);
    if (!m_ended) {
        TerminateProcess(process, 137);
        // Its handles, the serial port among them, are closed once it is signalled.
        WaitForSingleObject(process, INFINITE);
    }
    // Needed for a child that ended by itself too, since Ended does not close the handle.
    CloseHandle(process);
    m_process = 0;
    m_ended = false;
}

std::string ThisProgramPath()
{
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A result of MAX_PATH means the path was cut off, so it counts as not found.
    return n > 0 && n < MAX_PATH ? WideToUtf8(std::wstring(path, n)) : std::string();
}

}  // namespace vantix::test
