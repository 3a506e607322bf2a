#pragma once
// Whether two names lead to one file (a link, another spelling, another
// path), by what the system knows the file by: device and inode, or on
// Windows volume and file index.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace vantix::station {

// False when either cannot be looked at.
bool SameFile(const std::string& a, const std::string& b);
// Whether `stream` writes into the file `path` (a shell's redirection).
bool StreamIsFile(std::FILE* stream, const std::string& path);

// What changes when a file is written or replaced: which file the name leads
// to, its length and its last write. Equal stamps: most likely the same bytes.
struct SFileStamp {
    uint64_t identity = 0;  // inode, or file index
    uint64_t size = 0;
    int64_t written = 0;    // in the system's units
    bool operator==(const SFileStamp&) const = default;
};
// nullopt when the name leads to no file now.
std::optional<SFileStamp> FileStampOf(const std::string& path);
// Whether the path names a folder.
bool IsFolder(const std::string& path);
// Makes the folder `path` in a folder that is there (one level, so that a
// mistyped parent is not made as well). False, with the system's text in
// `error`.
bool MakeFolder(const std::string& path, std::string* error);

}  // namespace vantix::station
