#pragma once
// A fresh directory for one test's files, removed with everything in it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vantix::test {

class CTempDir {
public:
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // Writes bytes into a file of this directory and returns its path as UTF-8.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    std::string PathOf(const std::string& name) const;

private:
    std::filesystem::path m_path;
};

std::vector<uint8_t> ReadFileBytes(const std::string& path);
// The file's text ("" when there is none yet).
std::string ReadFileText(const std::string& path);
// Until the file holds `text`, at most `ms`; true when it came. For a
// program's output that the test reads while the program runs.
bool WaitForFileText(const std::string& path, const std::string& text, int ms);

}  // namespace vantix::test
