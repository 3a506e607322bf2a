#include "record/record_file.h"

#include <windows.h>

#include "win32/system_text_win32.h"
#include "win32/utf16_win32.h"

namespace vantix::record {

namespace {

HANDLE Handle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

CRecordFile::~CRecordFile() { Close(); }

void CRecordFile::Close()
{
    if (m_owned && m_handle != -1) CloseHandle(Handle(m_handle));
    m_handle = -1;
    m_owned = false;
}

bool CRecordFile::Open(const std::string& path, std::string* error, bool onlyNew, bool* existed)
{
    Close();
    // FILE_APPEND_DATA alone: every write lands at the end, in one piece,
    // whoever else appends to the file.
    const HANDLE file = CreateFileW(Utf8ToWide(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, onlyNew ? CREATE_NEW : OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (existed) *existed = file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS;
    if (file == INVALID_HANDLE_VALUE) {
        if (error) *error = SystemErrorText(GetLastError());
        return false;
    }
    // A device other than a console (NUL, a COM port) or a pipe keeps no
    // record: refused, as on every system.
    const DWORD type = GetFileType(file);
    DWORD consoleMode = 0;
    if (type != FILE_TYPE_DISK && !(type == FILE_TYPE_CHAR && GetConsoleMode(file, &consoleMode))) {
        CloseHandle(file);
        if (error) {
            *error = std::string("it is ") + (type == FILE_TYPE_PIPE ? "a pipe" : "a device") +
                     "; records go to a regular file, a terminal or standard output (-)";
        }
        return false;
    }
    m_handle = reinterpret_cast<intptr_t>(file);
    m_owned = true;
    return true;
}

bool CRecordFile::OpenStandardOutput()
{
    Close();
    m_handle = reinterpret_cast<intptr_t>(GetStdHandle(STD_OUTPUT_HANDLE));
    return m_handle != -1 && m_handle != 0;
}

bool CRecordFile::AppendWhole(std::string_view line, std::string* error)
{
    const HANDLE file = Handle(m_handle);
    LARGE_INTEGER before{};
    const bool sized = m_owned && GetFileSizeEx(file, &before);
    DWORD written = 0;
    if (WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) && written == line.size())
        return true;
    const DWORD code = GetLastError() ? GetLastError() : ERROR_DISK_FULL;
    LARGE_INTEGER after{};
    if (written > 0 && sized && GetFileSizeEx(file, &after) &&
        after.QuadPart == before.QuadPart + static_cast<LONGLONG>(written)) {
        // Cut back through a handle that may: this one only appends.
        FILE_END_OF_FILE_INFO end{};
        end.EndOfFile = before;
        const HANDLE again = ReOpenFile(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, 0);
        if (again != INVALID_HANDLE_VALUE) {
            SetFileInformationByHandle(again, FileEndOfFileInfo, &end, sizeof end);
            CloseHandle(again);
        }
    }
    if (error) *error = SystemErrorText(code);
    return false;
}

}  // namespace vantix::record
