/*
 * Gives a test a directory of its own and small helpers to write, read and wait for files. Names
 * and paths cross this interface as UTF-8 strings and are converted to std::filesystem::path just
 * before use, so they mean the same on Windows and POSIX. The directory lives exactly as long as
 * its CTempDir object.
 */
#include "support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace vantix::test {

namespace {

std::filesystem::path FromUtf8(const std::string& text)
{
    // The char8_t string tells path that the bytes are UTF-8; from a plain std::string, Windows
    // would read them in its narrow code page.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string ToUtf8(const std::filesystem::path& path)
{
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

}  // namespace

CTempDir::CTempDir()
{
    // Shared by all objects of the process, so two made in the same clock tick still get different
    // names.
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = std::filesystem::temp_directory_path() /
                         ("vantix-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
        // Returns false when the directory already exists, for instance from another process; the
        // next attempt then has a new counter value.
        if (std::filesystem::create_directory(candidate)) {
            m_path = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
}

CTempDir::~CTempDir()
{
    // With an error_code remove_all reports failures there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string CTempDir::PathOf(const std::string& name) const { return ToUtf8(m_path / FromUtf8(name)); }

std::string CTempDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const
{
    const auto path = m_path / FromUtf8(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + ToUtf8(path));
    return ToUtf8(path);
}

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    // A file that cannot be opened reads as empty, which WaitForFileText relies on while the file
    // does not exist yet.
    std::ifstream in(FromUtf8(path), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadFileText(const std::string& path)
{
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

bool WaitForFileText(const std::string& path, const std::string& text, int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The file is read afresh before the deadline is checked, so even with ms at 0 it is looked at
    // once.
    while (ReadFileText(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

}  // namespace vantix::test
