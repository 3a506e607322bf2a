#include "cli/port_text.h"

#include <algorithm>
#include <cstdio>

#include "base/ascii.h"
#include "protocol/frame.h"
#include "protocol/port_bytes.h"

namespace vantix::cli {

bool LooksLikeSerialDevice(const std::string& text)
{
    if (text.find_first_of("/\\") != std::string::npos) return true;
    const std::string lower = AsciiLower(text);
    if (lower.starts_with("tty")) return true;
    return lower.size() > 3 && lower.starts_with("com") &&
           std::all_of(lower.begin() + 3, lower.end(), [](char c) { return c >= '0' && c <= '9'; });
}

size_t ParsePortOption(const char* command, const std::string& text, bool adminMode, IOperatorOutput& output,
                       uint8_t* bytes)
{
    const size_t count = ParsePortBytes(
        text, adminMode, [&](const char* refusal) { output.ShowMessage(MessageKind::Error, refusal); }, bytes);
    if (count == 0) TellPortTextRefused(command, text);
    return count;
}

void TellPortTextRefused(const char* command, const std::string& text)
{
    std::fprintf(stderr, "%s: PORT text '%s' refused (1 to %zu hexadecimal bytes; A0 only with --admin)\n", command,
                 text.c_str(), kMaxLinkBytes);
}

}  // namespace vantix::cli
