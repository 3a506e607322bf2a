/*
 * Runs the GUI program as a child process with its output in a file, and gives tests a driver for
 * its window. Both constructors go through Start, which fills m_info; the window is looked up then
 * or on the first Window() call. The destructor ends the child through the same handle.
 */
#include "vantix_process_win32.h"

#include <stdexcept>

#include "support/start_process_win32.h"
#include "win32/utf16_win32.h"

namespace vantix::test {

CVantixProcess::CVantixProcess(const std::string& outputPath, bool waitForWindow)
{
    Start(outputPath, {});
    if (waitForWindow) m_window = CGuiDriver::Find(Pid(), 30000, m_caption);
}

CVantixProcess::CVantixProcess(const std::string& outputPath, const std::vector<std::string>& args,
                               const std::wstring& caption)
    : m_caption(caption)
{
    Start(outputPath, args);
    if (!caption.empty()) m_window = CGuiDriver::Find(Pid(), 30000, m_caption);
}

void CVantixProcess::Start(const std::string& outputPath, const std::vector<std::string>& args)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // Read sharing lets a test open the file while the program still holds it for writing.
    HANDLE out = ::CreateFileW(Utf8ToWide(outputPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = out;
    const std::wstring program = Utf8ToWide(VANTIX_GUI_EXE);
    std::wstring commandLine = L"\"" + program + L"\"";
    // Our arguments hold no quotes: quoted whole, each is one argument.
    for (const std::string& arg : args) commandLine += L" \"" + Utf8ToWide(arg) + L"\"";
    const BOOL started = StartProcess(program.c_str(), commandLine, TRUE, 0, startup, m_info);
    // The child writes through its own inherited handle, so ours can go whether or not the start
    // worked.
    if (out != INVALID_HANDLE_VALUE) ::CloseHandle(out);
    if (!started) throw std::runtime_error("cannot start VANTIX.exe: " + std::to_string(::GetLastError()));
}

const CGuiDriver& CVantixProcess::Window()
{
    // Reached when the constructor did not wait, so a test can first answer a box that comes
    // before the window.
    if (!m_window) m_window = CGuiDriver::Find(Pid(), 30000, m_caption);
    return *m_window;
}

bool CVantixProcess::WaitForExit(int timeoutMs, DWORD* exitCode)
{
    // A timeout of 0 only polls; on false, exitCode is left untouched.
    if (::WaitForSingleObject(m_info.hProcess, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) return false;
    if (exitCode) ::GetExitCodeProcess(m_info.hProcess, exitCode);
    return true;
}

CVantixProcess::~CVantixProcess()
{
    if (!m_info.hProcess) return;
    if (::WaitForSingleObject(m_info.hProcess, 0) != WAIT_OBJECT_0) {
        // As an operator leaves: boxes dismissed, then the close box.
        if (m_window) {
            for (int i = 0; i < 5 && m_window->DismissMessageBox(); ++i) {
            }
            ::PostMessageW(m_window->Dialog(), WM_CLOSE, 0, 0);
        }
        // With no m_window, no WM_CLOSE was posted: a program that does not end by itself is
        // killed after 10 s. TerminateProcess returns before the process is gone, hence the second
        // wait.
        if (::WaitForSingleObject(m_info.hProcess, 10000) != WAIT_OBJECT_0) ::TerminateProcess(m_info.hProcess, 99);
        ::WaitForSingleObject(m_info.hProcess, 5000);
    }
    ::CloseHandle(m_info.hThread);
    ::CloseHandle(m_info.hProcess);
}

}  // namespace vantix::test
