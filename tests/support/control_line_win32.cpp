/*
 * Carries the control line over a Win32 serial handle with blocking calls, bounded by the
 * time-outs that the constructor sets. ReceiveLine relies on them: without a bounded read it would
 * never get to check its deadline. The handle is kept in m_os as an integer until the destructor
 * closes it.
 */
#include "support/control_line.h"

#include <windows.h>

#include <stdexcept>

#include "win32/utf16_win32.h"

namespace vantix::test {

namespace {

HANDLE H(intptr_t os) { return reinterpret_cast<HANDLE>(os); }

}  // namespace

std::string DaemonPortPath(const std::string& comName) { return comName; }

CControlLine::CControlLine(const std::string& portName)
{
    // The plain name works only up to COM9; with the device prefix COM21 opens as well.
    const std::wstring device = L"\\\\.\\" + Utf8ToWide(portName);
    HANDLE h = CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw std::runtime_error("serial peer daemon: cannot open " + portName + " (error " +
                                 std::to_string(GetLastError()) + ")");
    // The daemon has put the line into raw mode; only the waits are ours.
    COMMTIMEOUTS t{};
    t.ReadTotalTimeoutConstant = 20;
    t.WriteTotalTimeoutConstant = 2000;
    if (!SetCommTimeouts(h, &t)) {
        // The destructor does not run when the constructor throws, so the handle must be closed
        // here.
        CloseHandle(h);
        throw std::runtime_error("serial peer daemon: cannot set the time-outs of " + portName);
    }
    m_os = reinterpret_cast<intptr_t>(h);
}

CControlLine::~CControlLine() { CloseHandle(H(m_os)); }

void CControlLine::WriteAll(const std::string& bytes)
{
    DWORD written = 0;
    if (!WriteFile(H(m_os), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size())
        throw std::runtime_error("serial peer daemon: write failed (error " + std::to_string(GetLastError()) + ")");
}

bool CControlLine::ReadByte(char& c)
{
    DWORD n = 0;
    if (!ReadFile(H(m_os), &c, 1, &n, nullptr))
        throw std::runtime_error("serial peer daemon: read failed (error " + std::to_string(GetLastError()) + ")");
    // A read that times out succeeds with n == 0, which is no error.
    return n == 1;
}

}  // namespace vantix::test
