/*
 * Splits and joins paths as plain text, without asking the system whether anything exists.
 * Backslashes and drive letters count only where kWindowsPaths is set; elsewhere they are ordinary
 * characters.
 */
#include "station/file_paths.h"

namespace vantix::station {

namespace {

bool IsSeparator(char c) { return c == '/' || (kWindowsPaths && c == '\\'); }

}  // namespace

std::string FolderOf(std::string_view path)
{
    size_t slash = path.size();
    while (slash > 0 && !IsSeparator(path[slash - 1])) --slash;
    if (slash == 0) {
        // "C:station.ini" lies in the drive's current folder.
        if (kWindowsPaths && path.size() >= 2 && path[1] == ':') return std::string(path.substr(0, 2));
        return ".";
    }
    // The root keeps its separator: "/station.ini" lies in "/".
    size_t end = slash - 1;
    while (end > 0 && IsSeparator(path[end - 1])) --end;
    // For "C:\station.ini" `end` is 2 here and becomes 3, giving "C:\"; a bare "C:" would mean the
    // drive's current folder.
    if (end == 0 || (kWindowsPaths && end == 2 && path[1] == ':')) ++end;
    return std::string(path.substr(0, end));
}

bool IsAbsolutePath(std::string_view path)
{
    if (!path.empty() && IsSeparator(path.front())) return true;
    return kWindowsPaths && path.size() >= 3 && path[1] == ':' && IsSeparator(path[2]);
}

std::string JoinPath(std::string_view folder, std::string_view name)
{
    if (IsAbsolutePath(name) || folder.empty() || folder == ".") return std::string(name);
    std::string joined(folder);
    // For the same reason "C:" gets no separator: with "a.log" it makes "C:a.log".
    if (!IsSeparator(joined.back()) && !(kWindowsPaths && joined.size() == 2 && joined[1] == ':'))
        joined += kWindowsPaths ? '\\' : '/';
    return joined.append(name);
}

std::string FileNamePart(std::string_view text)
{
    std::string part;
    for (char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        // Works byte by byte, so a two-byte UTF-8 letter becomes "__".
        part += plain ? c : '_';
    }
    // Empty text becomes "_" and ".." becomes "_..".
    if (part.empty() || part.find_first_not_of('.') == std::string::npos) part = std::string("_").append(part);
    return part;
}

}  // namespace vantix::station
