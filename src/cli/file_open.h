#pragma once
// Opening a file the operator named (UTF-8) with the C library, on Windows
// through the UTF-16 name so that any name opens.

#include <cstdio>
#include <string>

namespace vantix::cli {

std::FILE* OpenFileUtf8(const std::string& path, const char* mode);

}  // namespace vantix::cli
