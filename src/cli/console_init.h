#pragma once

#include <cstdio>

namespace vantix::cli {

// Prepares the console and the arguments: on Windows the arguments are
// re-read as UTF-16 and handed on as UTF-8, and the console shows UTF-8.
void InitConsole(int& argc, char**& argv);

// From now on Ctrl-C (and a termination request) only sets a flag, so that
// a run can stop the way the operator's STOP button does.
void CatchInterrupts();
bool Interrupted();

bool IsTerminal(std::FILE* stream);

}  // namespace vantix::cli
