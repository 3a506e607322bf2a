/*
 * Implements the image file on POSIX descriptors. Open keeps a descriptor once fstat has shown a
 * regular file, and Length and ReadFromStart then work on that descriptor, not on the path. System
 * call failures are turned into text from errno at once and kept with the quoted path.
 */
#include "image/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantix {

namespace {

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

}  // namespace

CImageFile::~CImageFile() { Close(); }

bool CImageFile::Open(const std::string& path)
{
    // An object can be reused: the earlier descriptor is released before a new one is taken.
    Close();
    m_path = path;
    m_failure.clear();
    // Non-blocking so that naming a FIFO fails below instead of waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        m_failure = "cannot open " + Quoted(path) + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // The text is built before close, which may itself change errno.
        m_failure = "cannot open " + Quoted(path) + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    // Tested on the open descriptor, so the answer holds for the very file that will be read, even
    // if the path is replaced meanwhile.
    if (!S_ISREG(info.st_mode)) {
        m_failure = Quoted(path) + (S_ISDIR(info.st_mode) ? " is a directory" : " is not a regular file");
        ::close(fd);
        return false;
    }
    m_handle = fd;
    return true;
}

void CImageFile::Close()
{
    if (m_handle == kClosed) return;
    ::close(static_cast<int>(m_handle));
    m_handle = kClosed;
}

bool CImageFile::Length(uint64_t& length) const
{
    struct stat info {};
    if (m_handle == kClosed) return false;
    if (::fstat(static_cast<int>(m_handle), &info) != 0) {
        m_failure = "cannot read " + Quoted(m_path) + ": " + std::strerror(errno);
        return false;
    }
    if (info.st_size < 0) {
        m_failure = "cannot read " + Quoted(m_path) + ": no length";
        return false;
    }
    length = static_cast<uint64_t>(info.st_size);
    return true;
}

bool CImageFile::ReadFromStart(uint8_t* data, size_t size)
{
    if (m_handle == kClosed) return false;
    size_t done = 0;
    while (done < size) {
        // pread takes its own offset and leaves the file position alone, so a second call starts
        // at byte 0 again. It may return fewer bytes than asked; the loop then continues at done.
        const ssize_t n = ::pread(static_cast<int>(m_handle), data + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            m_failure = "cannot read " + Quoted(m_path) + ": " + std::strerror(errno);
            return false;
        }
        // End of file before size bytes were read. Without this return the loop would never
        // finish.
        if (n == 0) {
            m_failure = Quoted(m_path) + " became shorter while it was read";
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace vantix
