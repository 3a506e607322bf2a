#pragma once
// Valid images for the fuzz targets that run an update, written once per
// process to files of their own.

#include <cstdint>
#include <string>
#include <vector>

namespace vantix::fuzz {

using Bytes = std::vector<uint8_t>;

struct STarget {
    std::string port;  // the PORT text
    Bytes image;       // the file's bytes
    bool encrypt;      // the run encrypts them on the way out
    std::string path;
};

const std::vector<STarget>& Targets();

// A file of this process's own in the temporary directory.
std::string ScratchPath(const std::string& name);
void WriteFile(const std::string& path, const uint8_t* data, size_t size);

}  // namespace vantix::fuzz
