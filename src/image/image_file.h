#pragma once
// An image file opened for reading. While it is open other programs may read
// it but not write it, where the OS can enforce that (Windows); a POSIX system
// has no such lock, which is why the loader reads the file once and keeps
// the bytes it read.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantix {

class CImageFile {
public:
    CImageFile() = default;
    ~CImageFile();
    CImageFile(const CImageFile&) = delete;
    CImageFile& operator=(const CImageFile&) = delete;

    // path is UTF-8. Only regular files open: a folder or a device has no image.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_handle != kClosed; }

    // The file's length in bytes.
    bool Length(uint64_t& length) const;
    // Reads exactly size bytes from the start of the file; false on an error
    // or when the file holds fewer bytes.
    bool ReadFromStart(uint8_t* data, size_t size);

    // Why the last Open, Length or ReadFromStart failed, naming the file, for
    // the operator: "cannot open 'x.bin': No such file or directory", "'x' is
    // a directory", "'x' is not a regular file". Empty after a success.
    const std::string& FailureText() const { return m_failure; }

private:
    static constexpr intptr_t kClosed = -1;
    intptr_t m_handle = kClosed;
    std::string m_path;
    mutable std::string m_failure;
};

}  // namespace vantix
