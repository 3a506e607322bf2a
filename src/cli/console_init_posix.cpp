#include "cli/console_init.h"

namespace vantix::cli {

void InitConsole(int&, char**&) {}

}  // namespace vantix::cli
