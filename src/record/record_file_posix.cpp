#include "record/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace vantix::record {

namespace {
int Fd(intptr_t handle) { return static_cast<int>(handle); }
}  // namespace

CRecordFile::~CRecordFile() { Close(); }

void CRecordFile::Close()
{
    if (m_owned && m_handle >= 0) ::close(Fd(m_handle));
    m_handle = -1;
    m_owned = false;
}

namespace {

// "a fifo": what a name is that takes no records.
const char* KindText(mode_t mode)
{
    if (S_ISFIFO(mode)) return "a fifo";
    if (S_ISCHR(mode)) return "a device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISDIR(mode)) return "a folder";
    return "not a regular file";
}

std::string NotARecordFileText(mode_t mode)
{
    return std::string("it is ") + KindText(mode) + "; records go to a regular file, a terminal or standard output (-)";
}

// Whether the open file is the one standard output writes to (/dev/stdout, say).
bool IsStandardOutput(const struct stat& file)
{
    struct stat out {};
    return ::fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == file.st_dev && out.st_ino == file.st_ino;
}

}  // namespace

bool CRecordFile::Open(const std::string& path, std::string* error, bool onlyNew, bool* existed)
{
    Close();
    // Not blocking: a fifo that no program reads would hold the station
    // before its first board, without a word.
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (onlyNew ? O_EXCL : 0), 0644);
    if (existed) *existed = fd < 0 && errno == EEXIST;
    if (fd < 0) {
        const int code = errno;
        struct stat named {};
        if (error) *error = code == ENXIO && ::stat(path.c_str(), &named) == 0 ? NotARecordFileText(named.st_mode)
                                                                                : std::strerror(code);
        return false;
    }
    // A fifo, a socket or a device other than a terminal is no place for the
    // line's evidence, unless it is where standard output goes anyway.
    struct stat opened {};
    int code = ::fstat(fd, &opened) == 0 ? 0 : errno;
    if (code == 0 && !S_ISREG(opened.st_mode) && !::isatty(fd) && !IsStandardOutput(opened)) {
        ::close(fd);
        if (error) *error = NotARecordFileText(opened.st_mode);
        return false;
    }
    const int flags = code == 0 ? ::fcntl(fd, F_GETFL) : -1;
    if (code == 0 && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) code = errno;
    if (code != 0) {
        ::close(fd);
        if (error) *error = std::strerror(code);
        return false;
    }
    m_handle = fd;
    m_owned = true;
    return true;
}

bool CRecordFile::OpenStandardOutput()
{
    Close();
    m_handle = STDOUT_FILENO;
    return true;
}

bool CRecordFile::AppendWhole(std::string_view line, std::string* error)
{
    const int fd = Fd(m_handle);
    struct stat before {};
    const bool sized = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
    ssize_t written = -1;
    do {
        written = ::write(fd, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    if (written == static_cast<ssize_t>(line.size())) return true;
    int code = written < 0 ? errno : 0;
    if (written > 0) {
        // The rest, once, to learn why the file took no more; should it take
        // it after all, the line is whole.
        const ssize_t rest = ::write(fd, line.data() + written, line.size() - static_cast<size_t>(written));
        if (rest == static_cast<ssize_t>(line.size()) - written) return true;
        code = rest < 0 ? errno : ENOSPC;
        if (rest > 0) written += rest;
    }
    // A part of the line made it: take it back, unless someone else has
    // written behind it meanwhile (the file is then no longer ours to cut).
    struct stat after {};
    if (written > 0 && sized && ::fstat(fd, &after) == 0 && after.st_size == before.st_size + written)
        (void)::ftruncate(fd, before.st_size);
    if (error) *error = std::strerror(code);
    return false;
}

}  // namespace vantix::record
