#pragma once

namespace vantix::cli {

// Prepares the console and the arguments: on Windows the arguments are
// re-read as UTF-16 and handed on as UTF-8, and the console shows UTF-8.
void InitConsole(int& argc, char**& argv);

}  // namespace vantix::cli
