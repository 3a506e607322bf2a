#include "station/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantix::station {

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

bool CRecordFile::Open(const std::string& path, std::string* error, bool onlyNew, bool* existed)
{
    Close();
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | (onlyNew ? O_EXCL : 0), 0644);
    if (existed) *existed = fd < 0 && errno == EEXIST;
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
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

}  // namespace vantix::station
