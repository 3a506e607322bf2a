#include "serial/ser_info.h"

namespace vantix {

// Cuts the port name out by position: in "Port (COM5)" open is 5, close 10, leaving 4 characters.
std::string ComPortInFriendlyName(std::string_view friendly)
{
    const size_t open = friendly.find("(COM");
    if (open == std::string_view::npos) return {};
    const size_t close = friendly.find(')', open);
    if (close == std::string_view::npos) return {};
    return std::string(friendly.substr(open + 1, close - open - 1));
}

}  // namespace vantix
