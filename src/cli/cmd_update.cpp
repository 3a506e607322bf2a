#include <cstdio>

#include "cli/commands.h"

namespace vantix::cli {

int RunUpdate(int, char**)
{
    std::fprintf(stderr, "vantix update: not built yet\n");
    return kExitUsage;
}

}  // namespace vantix::cli
