#include <cstdio>

#include "cli/commands.h"

namespace vantix::cli {

int RunSim(int, char**)
{
    std::fprintf(stderr, "vantix sim: not built yet\n");
    return kExitUsage;
}

}  // namespace vantix::cli
