#include "image/image_file.h"

#include <windows.h>

#include <algorithm>

#include "win32/utf16_win32.h"

namespace vantix {

namespace {

HANDLE Handle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

CImageFile::~CImageFile() { Close(); }

bool CImageFile::Open(const std::string& path)
{
    Close();
    // Sharing for reading only: a program that holds the file for writing
    // makes the open fail, and none can start writing while it is open.
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open.
    HANDLE h = CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return false;
    }
    m_handle = reinterpret_cast<intptr_t>(h);
    return true;
}

void CImageFile::Close()
{
    if (m_handle == kClosed) return;
    CloseHandle(Handle(m_handle));
    m_handle = kClosed;
}

bool CImageFile::Length(uint64_t& length) const
{
    LARGE_INTEGER size{};
    if (m_handle == kClosed || !GetFileSizeEx(Handle(m_handle), &size) || size.QuadPart < 0) return false;
    length = static_cast<uint64_t>(size.QuadPart);
    return true;
}

bool CImageFile::ReadFromStart(uint8_t* data, size_t size)
{
    if (m_handle == kClosed) return false;
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(Handle(m_handle), start, nullptr, FILE_BEGIN)) return false;
    size_t done = 0;
    while (done < size) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(Handle(m_handle), data + done, chunk, &got, nullptr) || got == 0) return false;
        done += got;
    }
    return true;
}

}  // namespace vantix
