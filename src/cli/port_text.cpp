#include "cli/port_text.h"

#include <cstdio>

#include "protocol/frame.h"

namespace vantix::cli {

size_t ParsePortOption(const char* command, CUpdateRun& run, uint8_t* bytes)
{
    const size_t count = run.ParsePortBytes(run.m_strPort, bytes);
    if (count == 0)
        std::fprintf(stderr, "%s: PORT text '%s' refused (1 to %zu hexadecimal bytes; A0 only with --admin)\n",
                     command, run.m_strPort.c_str(), kMaxLinkBytes);
    return count;
}

}  // namespace vantix::cli
