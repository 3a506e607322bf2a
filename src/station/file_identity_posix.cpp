#include "station/file_identity.h"

#include <sys/stat.h>

namespace vantix::station {

namespace {
bool Same(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }
}  // namespace

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat first {}, second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && Same(first, second);
}

bool StreamIsFile(std::FILE* stream, const std::string& path)
{
    struct stat open {}, named {};
    return ::fstat(fileno(stream), &open) == 0 && S_ISREG(open.st_mode) && ::stat(path.c_str(), &named) == 0 &&
           Same(open, named);
}

}  // namespace vantix::station
