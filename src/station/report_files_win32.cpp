#include "station/report_files.h"

#include <windows.h>

#include "win32/system_text_win32.h"
#include "win32/utf16_win32.h"

namespace vantix::station {

namespace {

HANDLE Handle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

CReportInput::~CReportInput()
{
    if (m_owned && m_handle != -1) CloseHandle(Handle(m_handle));
}

bool CReportInput::Open(const std::string& path, std::string* error)
{
    if (path == "-") {
        const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
        if (input == INVALID_HANDLE_VALUE || input == nullptr) {
            if (error) *error = "no standard input";
            return false;
        }
        m_handle = reinterpret_cast<intptr_t>(input);
        return true;
    }
    // Shared for writing and deleting: a station may be appending to it.
    const HANDLE file =
        CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (error) *error = SystemErrorText(GetLastError());
        return false;
    }
    m_handle = reinterpret_cast<intptr_t>(file);
    m_owned = true;
    return true;
}

int64_t CReportInput::Read(char* data, size_t size, std::string* error)
{
    DWORD got = 0;
    const DWORD want = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    if (ReadFile(Handle(m_handle), data, want, &got, nullptr)) return got;
    // A pipe whose writer has closed it has simply ended.
    const DWORD code = GetLastError();
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;
    if (error) *error = SystemErrorText(code);
    return -1;
}

bool WriteWholeFile(const std::string& path, std::string_view text, std::string* error)
{
    const std::wstring target = Utf8ToWide(path);
    const std::wstring temporary = target + L".part";
    const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (error) *error = SystemErrorText(GetLastError());
        return false;
    }
    DWORD code = 0;
    size_t done = 0;
    while (code == 0 && done < text.size()) {
        const DWORD chunk = text.size() - done > 0x10000000 ? 0x10000000 : static_cast<DWORD>(text.size() - done);
        DWORD written = 0;
        if (!WriteFile(file, text.data() + done, chunk, &written, nullptr)) code = GetLastError();
        else if (written == 0) code = ERROR_DISK_FULL;
        done += written;
    }
    if (!CloseHandle(file) && code == 0) code = GetLastError();
    if (code == 0 && !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) code = GetLastError();
    if (code == 0) return true;
    DeleteFileW(temporary.c_str());
    if (error) *error = SystemErrorText(code);
    return false;
}

}  // namespace vantix::station
