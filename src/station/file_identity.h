#pragma once
// Whether two names lead to one file (a link, another spelling, another
// path), by what the system knows the file by: device and inode, or on
// Windows volume and file index.

#include <cstdio>
#include <string>

namespace vantix::station {

// False when either cannot be looked at.
bool SameFile(const std::string& a, const std::string& b);
// Whether `stream` writes into the file `path` (a shell's redirection).
bool StreamIsFile(std::FILE* stream, const std::string& path);

}  // namespace vantix::station
