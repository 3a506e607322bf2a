#include "report/report_files.h"

#include <windows.h>

#include "win32/system_text_win32.h"
#include "win32/utf16_win32.h"

namespace vantix::report {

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

namespace {

// Writes all of `text` to `file`; 0, or the system's error code.
DWORD WriteAll(HANDLE file, std::string_view text)
{
    size_t done = 0;
    while (done < text.size()) {
        const DWORD chunk = text.size() - done > 0x10000000 ? 0x10000000 : static_cast<DWORD>(text.size() - done);
        DWORD written = 0;
        if (!WriteFile(file, text.data() + done, chunk, &written, nullptr)) return GetLastError();
        if (written == 0) return ERROR_DISK_FULL;
        done += written;
    }
    return 0;
}

// A new file beside `target` that then takes its name: a failure leaves what was there.
bool ReplaceFile(const std::wstring& target, std::string_view text, std::string* error)
{
    const std::wstring temporary = target + L".part";
    const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (error) *error = SystemErrorText(GetLastError());
        return false;
    }
    DWORD code = WriteAll(file, text);
    if (!CloseHandle(file) && code == 0) code = GetLastError();
    if (code == 0 && !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) code = GetLastError();
    if (code == 0) return true;
    DeleteFileW(temporary.c_str());
    if (error) *error = SystemErrorText(code);
    return false;
}

// A console, a device (NUL, a COM port) or a pipe takes the page as it
// comes; it has no content of its own to keep, and is never replaced.
bool WriteThrough(const std::wstring& path, std::string_view text, std::string* error)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (error) *error = SystemErrorText(GetLastError());
        return false;
    }
    DWORD code = WriteAll(file, text);
    if (!CloseHandle(file) && code == 0) code = GetLastError();
    if (code == 0) return true;
    if (error) *error = SystemErrorText(code);
    return false;
}

// The file a symbolic link (or junction) leads to, by the handle opened through it.
std::wstring FinalPath(HANDLE file)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), 0);
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length + 1);
    }
}

}  // namespace

// Only a regular file (or a name not taken) is replaced by rename: a device
// or a pipe is written through, and a symbolic link is followed, so that
// the link stays what it is.
bool WriteWholeFile(const std::string& path, std::string_view text, std::string* error)
{
    const std::wstring name = Utf8ToWide(path);
    // What the name leads to, links followed: only its attributes, so that
    // a file another program holds open is looked at too.
    const HANDLE probe = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) return ReplaceFile(name, text, error);
        if (error) *error = SystemErrorText(code);
        return false;
    }
    const DWORD type = GetFileType(probe);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = type == FILE_TYPE_DISK && GetFileInformationByHandle(probe, &info);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    const bool link = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    const std::wstring target = known && link ? FinalPath(probe) : name;
    CloseHandle(probe);
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) return WriteThrough(name, text, error);
    if (!known || target.empty()) {
        if (error) *error = "it is not a file";
        return false;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (error) *error = "it is a folder";
        return false;
    }
    return ReplaceFile(target, text, error);
}

}  // namespace vantix::report
