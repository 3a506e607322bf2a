#include "report/report_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vantix::report {

CReportInput::~CReportInput()
{
    if (m_owned && m_handle >= 0) ::close(static_cast<int>(m_handle));
}

bool CReportInput::Open(const std::string& path, std::string* error)
{
    if (path == "-") {
        m_handle = STDIN_FILENO;
        return true;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    m_handle = fd;
    m_owned = true;
    return true;
}

int64_t CReportInput::Read(char* data, size_t size, std::string* error)
{
    ssize_t got = -1;
    do {
        got = ::read(static_cast<int>(m_handle), data, size);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && error) *error = std::strerror(errno);
    return got;
}

namespace {

// A new file beside `path` that then takes its name: a failure leaves what was there.
bool ReplaceFile(const std::string& path, std::string_view text, std::string* error)
{
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    // mkstemp makes the file for its owner only; a page is for anyone the
    // user's umask lets read it, as any file the user makes.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    int code = ::fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
    size_t done = 0;
    while (code == 0 && done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) code = written < 0 ? errno : ENOSPC;
        else done += static_cast<size_t>(written);
    }
    if (::close(fd) != 0 && code == 0) code = errno;
    if (code == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) code = errno;
    if (code == 0) return true;
    ::unlink(temporary.c_str());
    if (error) *error = std::strerror(code);
    return false;
}

// A terminal, a character device or a fifo takes the page as it comes; it
// has no content of its own to keep, and is never replaced. A fifo that no
// program reads would hold the command for ever: refused instead.
bool WriteThrough(const std::string& path, std::string_view text, std::string* error)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = errno == ENXIO ? "a fifo that no program reads" : std::strerror(errno);
        return false;
    }
    int code = 0;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) code = errno;
    size_t done = 0;
    while (code == 0 && done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) code = written < 0 ? errno : ENOSPC;
        else done += static_cast<size_t>(written);
    }
    if (::close(fd) != 0 && code == 0) code = errno;
    if (code == 0) return true;
    if (error) *error = std::strerror(code);
    return false;
}

// What a name that is neither a file nor a way through is, for the refusal.
std::string NotAPageText(mode_t mode)
{
    if (S_ISDIR(mode)) return "it is a folder";
    if (S_ISBLK(mode)) return "it is a block device (a disk), not a file";
    if (S_ISSOCK(mode)) return "it is a socket, not a file";
    return "it is not a file";
}

}  // namespace

// Only a regular file (or a name not taken) is replaced by rename: a device
// node, a fifo or a terminal is written through, and a symbolic link is
// followed, so that /dev/stdout or a link to the page stays what it is.
bool WriteWholeFile(const std::string& path, std::string_view text, std::string* error)
{
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0) {
        if (errno == ENOENT) return ReplaceFile(path, text, error);
        if (error) *error = std::strerror(errno);
        return false;
    }
    if (S_ISREG(named.st_mode)) return ReplaceFile(path, text, error);
    struct stat target = named;
    if (S_ISLNK(named.st_mode) && ::stat(path.c_str(), &target) != 0) {
        if (error) *error = errno == ENOENT ? "it is a symbolic link to nothing" : std::strerror(errno);
        return false;
    }
    if (S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode)) return WriteThrough(path, text, error);
    if (!S_ISREG(target.st_mode)) {
        if (error) *error = NotAPageText(target.st_mode);
        return false;
    }
    // A link to a file: the file it leads to is replaced, and the link stays.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    const std::string file = resolved;
    std::free(resolved);
    return ReplaceFile(file, text, error);
}

}  // namespace vantix::report
