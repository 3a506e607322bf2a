/*
 * Implements the image file on Win32 handles. Open converts the UTF-8 path, keeps a handle that is
 * a disk file and leaves the object closed on failure. Length and ReadFromStart use that handle,
 * and failed calls are reported through the system's text for the error code. The destructor and a
 * repeated Open both release the handle through Close.
 */
#include "image/image_file.h"

#include <windows.h>

#include <algorithm>

#include "win32/system_text_win32.h"
#include "win32/utf16_win32.h"

namespace vantix {

namespace {

HANDLE Handle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

}  // namespace

CImageFile::~CImageFile() { Close(); }

bool CImageFile::Open(const std::string& path)
{
    Close();
    m_path = path;
    m_failure.clear();
    // Sharing for reading only: a program that holds the file for writing
    // makes the open fail, and none can start writing while it is open.
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open.
    const std::wstring wide = Utf8ToWide(path);
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Saved first, because GetFileAttributesW below can overwrite the thread's last error.
        const DWORD code = GetLastError();
        // A folder fails as "access denied": say what it is instead.
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            m_failure = Quoted(path) + " is a directory";
        else
            m_failure = "cannot open " + Quoted(path) + ": " + SystemErrorText(code);
        return false;
    }
    // Pipes and character devices such as the console can be opened by name too, but are not of
    // the disk type.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        m_failure = Quoted(path) + " is not a regular file";
        // The handle is not in m_handle yet, so Close would not release it; it is closed here.
        CloseHandle(h);
        return false;
    }
    m_handle = reinterpret_cast<intptr_t>(h);
    return true;
}

void CImageFile::Close()
{
    // Makes a second Close harmless, such as the destructor's after an explicit one.
    if (m_handle == kClosed) return;
    CloseHandle(Handle(m_handle));
    m_handle = kClosed;
}

bool CImageFile::Length(uint64_t& length) const
{
    LARGE_INTEGER size{};
    if (m_handle == kClosed) return false;
    if (!GetFileSizeEx(Handle(m_handle), &size) || size.QuadPart < 0) {
        m_failure = "cannot read " + Quoted(m_path) + ": " + SystemErrorText(GetLastError());
        return false;
    }
    length = static_cast<uint64_t>(size.QuadPart);
    return true;
}

bool CImageFile::ReadFromStart(uint8_t* data, size_t size)
{
    if (m_handle == kClosed) return false;
    LARGE_INTEGER start{};
    // ReadFile moves the file position, so each call rewinds first. A caller can read a few
    // leading bytes and then the whole file.
    if (!SetFilePointerEx(Handle(m_handle), start, nullptr, FILE_BEGIN)) {
        m_failure = "cannot read " + Quoted(m_path) + ": " + SystemErrorText(GetLastError());
        return false;
    }
    size_t done = 0;
    while (done < size) {
        // ReadFile counts in a 32-bit DWORD while size_t may be 64 bits wide, so a call asks for
        // at most 1 GiB: 2.5 GiB takes at least three calls.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(Handle(m_handle), data + done, chunk, &got, nullptr)) {
            m_failure = "cannot read " + Quoted(m_path) + ": " + SystemErrorText(GetLastError());
            return false;
        }
        // ReadFile reports the end of a file as success with zero bytes, so this needs a test
        // apart from the failure above.
        if (got == 0) {
            m_failure = Quoted(m_path) + " became shorter while it was read";
            return false;
        }
        done += got;
    }
    return true;
}

}  // namespace vantix
