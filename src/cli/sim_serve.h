#pragma once
// Serving the simulated boot loader for `vantix sim`: POSIX in
// sim_serve_posix.cpp; Windows has no pseudo-terminal to offer
// (sim_serve_win32.cpp refuses).

#include <string>

#include "sim/sim_options.h"

namespace vantix::cli {

struct SSimCommand {
    SSimOptions options;
    std::string devicePath;  // empty: a fresh pseudo-terminal
    bool once = false;       // end after the first stop packet
    // A path that names the device while it serves, as a port that is
    // plugged in and pulled: a link made when serving begins, taken away
    // when it ends. Empty: none.
    std::string linkPath;
};

// Serves until SIGINT/SIGTERM (or, with once, the first stop packet) and
// returns the exit code.
int ServeSim(const SSimCommand& command);

}  // namespace vantix::cli
