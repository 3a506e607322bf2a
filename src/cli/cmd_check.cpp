#include <cstdio>

#include "cli/commands.h"

namespace vantix::cli {

int RunCheck(int, char**)
{
    std::fprintf(stderr, "vantix check: not built yet\n");
    return kExitUsage;
}

}  // namespace vantix::cli
