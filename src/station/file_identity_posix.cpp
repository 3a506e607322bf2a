/*
 * Answers questions about files through stat, which follows symbolic links, so a link and its
 * target count as one file. An inode number is unique only within its device, so both are
 * compared.
 */
#include "station/file_identity.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace vantix::station {

namespace {
bool Same(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }
}  // namespace

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat first {}, second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && Same(first, second);
}

bool StreamIsFile(std::FILE* stream, const std::string& path)
{
    struct stat open {}, named {};
    // A terminal or a pipe is no regular file and ends the test before the path is looked at.
    return ::fstat(fileno(stream), &open) == 0 && S_ISREG(open.st_mode) && ::stat(path.c_str(), &named) == 0 &&
           Same(open, named);
}

std::optional<SFileStamp> FileStampOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // Nanoseconds since the epoch: 2 s and 5 ns give 2000000005.
    return SFileStamp{static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size),
                      static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolder(const std::string& path, std::string* error)
{
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    // Also reached when the folder is there already, as mkdir then fails.
    if (error) *error = std::strerror(errno);
    return false;
}

}  // namespace vantix::station
