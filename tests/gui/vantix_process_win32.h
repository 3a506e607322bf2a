#pragma once
// VANTIX.exe started by a test, its standard output going to a file, ended
// with the test: closed as an operator would, or killed if it will not go.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "gui_driver_win32.h"

namespace vantix::test {

class CVantixProcess {
public:
    // Starts the program and waits for its main window; throws when it does not show.
    explicit CVantixProcess(const std::string& outputPath, bool waitForWindow = true);
    // Starts it with these arguments, its window the one with this caption
    // (waited for unless the caption is empty).
    CVantixProcess(const std::string& outputPath, const std::vector<std::string>& args, const std::wstring& caption);
    ~CVantixProcess();
    CVantixProcess(const CVantixProcess&) = delete;
    CVantixProcess& operator=(const CVantixProcess&) = delete;

    DWORD Pid() const { return m_info.dwProcessId; }
    const CGuiDriver& Window();
    // Waits for the process to end; its exit code, or none when it is still running.
    bool WaitForExit(int timeoutMs, DWORD* exitCode = nullptr);

private:
    void Start(const std::string& outputPath, const std::vector<std::string>& args);

    std::wstring m_caption = L"VANTIX V1.7";
    PROCESS_INFORMATION m_info{};
    std::optional<CGuiDriver> m_window;
};

}  // namespace vantix::test
