#include "gui/keyword_handling.h"

namespace vantix {

namespace {

// Keywords name themselves in a column six characters wide, as the default
// ones do ("QOREL  : ", "QOREL1 : "); a longer keyword widens its own line.
std::string Label(const std::string& keyword)
{
    std::string label = keyword;
    if (label.size() < 6) label.append(6 - label.size(), ' ');
    return label + " : ";
}

}  // namespace

KeywordAction KeywordFor(const SKeywords& keywords, std::string_view portText)
{
    if (portText == keywords.list) return KeywordAction::List;
    if (portText == keywords.admin) return KeywordAction::SwitchAdmin;
    if (portText == keywords.debug) return KeywordAction::SwitchDebug;
    return KeywordAction::None;
}

std::vector<std::string> KeywordListing(const SKeywords& keywords, bool adminMode, bool debugMode)
{
    return {
        Label(keywords.admin) + "admin mode (" + (adminMode ? "enable" : "disable") + ")\r\n",
        Label(keywords.debug) + "debug mode (" + (debugMode ? "enable" : "disable") + ")\r\n",
    };
}

std::string AdminSwitchText(bool adminMode) { return std::string(adminMode ? "Disable" : "Enable") + " admin mode!"; }

std::string DebugSwitchText(bool debugMode) { return std::string(debugMode ? "Disable" : "Enable") + " debug mode!"; }

std::string AdminStatusLine(const SKeywords& keywords) { return Label(keywords.admin) + "Admin mode\r\n"; }

}  // namespace vantix
