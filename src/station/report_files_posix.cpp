#include "station/report_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vantix::station {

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

bool WriteWholeFile(const std::string& path, std::string_view text, std::string* error)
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

}  // namespace vantix::station
