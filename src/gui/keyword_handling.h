#pragma once
// The hidden PORT keywords without the window: which keyword a PORT text is,
// and the texts the dialog logs, shows and puts into the status line.

#include <string>
#include <string_view>
#include <vector>

#include "gui/keywords.h"

namespace vantix {

enum class KeywordAction { None, List, SwitchAdmin, SwitchDebug };

// The whole text compared byte for byte, with case: no blanks trimmed.
KeywordAction KeywordFor(const SKeywords& keywords, std::string_view portText);

// The two listing lines, admin mode first, each ending in "\r\n".
std::vector<std::string> KeywordListing(const SKeywords& keywords, bool adminMode, bool debugMode);
// "Enable admin mode!" / "Disable admin mode!": the change about to be made.
std::string AdminSwitchText(bool adminMode);
std::string DebugSwitchText(bool debugMode);
// The status line while admin mode is on.
std::string AdminStatusLine(const SKeywords& keywords);

}  // namespace vantix
