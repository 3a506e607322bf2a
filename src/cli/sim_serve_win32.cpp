// vantix sim on Windows: the simulated device needs a pseudo-terminal or a
// POSIX serial device, which this build does not serve.

#include "cli/sim_serve.h"

#include <cstdio>

#include "cli/commands.h"

namespace vantix::cli {

int ServeSim(const SSimCommand&)
{
    std::fprintf(stderr, "vantix sim: the simulated device runs on Linux and macOS only\n");
    return kExitRunFailed;
}

}  // namespace vantix::cli
