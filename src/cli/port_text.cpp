/*
 * Parses the operator's port text with ParsePortBytes and reports a refusal on standard error.
 */
#include "cli/port_text.h"

#include <cstdio>

#include "protocol/frame.h"
#include "protocol/port_bytes.h"

namespace vantix::cli {

size_t ParsePortOption(const char* command, const std::string& text, bool adminMode, IOperatorOutput& output,
                       uint8_t* bytes)
{
    // The callback can run before the count comes back as 0, so one refusal may appear both on
    // output and on standard error.
    const size_t count = ParsePortBytes(
        text, adminMode, [&](const char* refusal) { output.ShowMessage(MessageKind::Error, refusal); }, bytes);
    if (count == 0)
        std::fprintf(stderr, "%s: PORT text '%s' refused (1 to %zu hexadecimal bytes; A0 only with --admin)\n",
                     command, text.c_str(), kMaxLinkBytes);
    return count;
}

}  // namespace vantix::cli
