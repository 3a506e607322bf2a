#pragma once
// The words typed into the window's PORT box that switch its hidden modes.
// They belong to the window alone; the command has no such modes.

#include <string>

namespace vantix {

struct SKeywords {
    std::string list = "QOREL?";  // lists the two hidden modes
    std::string admin = "QOREL";  // switches admin mode
    std::string debug = "QOREL1"; // switches debug mode
};

}  // namespace vantix
