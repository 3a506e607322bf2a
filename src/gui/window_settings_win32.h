#pragma once
// The window's settings read from the registry (HKEY_CURRENT_USER\kSettingsKey).

#include <string>
#include <vector>

#include "gui/window_settings.h"

namespace vantix {

// Applies the values found over `settings`; returns a line per malformed value.
std::vector<std::string> ReadWindowSettings(SWindowSettings& settings);

}  // namespace vantix
