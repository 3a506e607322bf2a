/*
 * Answers the same questions through Windows handles: a path is opened just long enough to read
 * its volume, file index, size and last write time, while a stream lends the handle it already
 * has. Paths arrive as UTF-8 and are widened for each system call.
 */
#include "station/file_identity.h"

#include <io.h>
#include <windows.h>

#include "win32/system_text_win32.h"
#include "win32/utf16_win32.h"

namespace vantix::station {

namespace {

// Consoles and pipes are turned away by the disk test, as they have no file index to compare. The
// handle stays open; closing it is up to the caller.
bool Identity(HANDLE file, BY_HANDLE_FILE_INFORMATION& info)
{
    return file != INVALID_HANDLE_VALUE && GetFileType(file) == FILE_TYPE_DISK &&
           GetFileInformationByHandle(file, &info);
}

// Sharing read, write and delete keeps this open from clashing with a program that is using the
// file. The backup flag is what lets CreateFileW open a folder as well.
bool IdentityOf(const std::string& path, BY_HANDLE_FILE_INFORMATION& info)
{
    // Only the attributes: a file another program holds open is looked at too.
    const HANDLE file = CreateFileW(Utf8ToWide(path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const bool known = Identity(file, info);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return known;
}

bool Same(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b)
{
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b)
{
    BY_HANDLE_FILE_INFORMATION first{}, second{};
    return IdentityOf(a, first) && IdentityOf(b, second) && Same(first, second);
}

bool StreamIsFile(std::FILE* stream, const std::string& path)
{
    BY_HANDLE_FILE_INFORMATION open{}, named{};
    // The handle still belongs to the stream, so it is not closed here.
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    return Identity(handle, open) && IdentityOf(path, named) && Same(open, named);
}

std::optional<SFileStamp> FileStampOf(const std::string& path)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!IdentityOf(path, info)) return std::nullopt;
    // Windows hands out each 64-bit value as two halves: high 1 and low 5 make 4294967301.
    return SFileStamp{uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow,
                      uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow,
                      static_cast<int64_t>(uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32 |
                                           info.ftLastWriteTime.dwLowDateTime)};
}

bool IsFolder(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(Utf8ToWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool MakeFolder(const std::string& path, std::string* error)
{
    if (CreateDirectoryW(Utf8ToWide(path).c_str(), nullptr)) return true;
    if (error) *error = SystemErrorText(GetLastError());
    return false;
}

}  // namespace vantix::station
