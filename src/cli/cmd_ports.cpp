#include <cstdio>

#include "cli/commands.h"

namespace vantix::cli {

int RunPorts(int, char**)
{
    std::fprintf(stderr, "vantix ports: not built yet\n");
    return kExitUsage;
}

}  // namespace vantix::cli
