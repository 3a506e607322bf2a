#pragma once
// Paths as UTF-8 text, for what a station file names and what a station
// writes: a file's folder, a name relative to it, and a piece of a file name
// made from outside text (a board's serial number, a port).

#include <string>
#include <string_view>

namespace vantix::station {

// Whether this system also takes a backslash between folders, and a drive.
#ifdef _WIN32
inline constexpr bool kWindowsPaths = true;
#else
inline constexpr bool kWindowsPaths = false;
#endif

// "lines/a/station.ini" -> "lines/a"; "station.ini" -> ".".
std::string FolderOf(std::string_view path);
bool IsAbsolutePath(std::string_view path);
// `name` in `folder`, unless it is absolute already.
std::string JoinPath(std::string_view folder, std::string_view name);
// The text as a part of one file name: only letters, digits, '-', '_' and
// '.', anything else becomes '_', and never "." or "..", so that a scanned
// serial number cannot name a folder or a file outside the log folder.
std::string FileNamePart(std::string_view text);

}  // namespace vantix::station
