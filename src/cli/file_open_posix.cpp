/*
 * Hands the name to fopen byte for byte, without conversion.
 */
#include "cli/file_open.h"

namespace vantix::cli {

std::FILE* OpenFileUtf8(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

}  // namespace vantix::cli
