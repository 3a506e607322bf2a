/*
 * Converts both name and mode, because _wfopen takes wide strings for each.
 */
#include "cli/file_open.h"

#include "win32/utf16_win32.h"

namespace vantix::cli {

std::FILE* OpenFileUtf8(const std::string& path, const char* mode)
{
    return _wfopen(Utf8ToWide(path).c_str(), Utf8ToWide(mode).c_str());
}

}  // namespace vantix::cli
