#pragma once
// The window's settings: the firmware key, the link preamble and the three
// keywords, as texts from the registry. Absent values keep their defaults; a
// malformed one keeps its default too and is named for the operator.

#include <optional>
#include <string>
#include <vector>

#include "gui/keywords.h"
#include "protocol/run_settings.h"

namespace vantix {

struct SWindowSettings {
    SSettings run;
    SKeywords keywords;
};

// The names of the values under the settings key.
inline constexpr const char* kValueFwKey = "FwKey";
inline constexpr const char* kValueLinkPreamble = "LinkPreamble";
inline constexpr const char* kValueKeywordList = "KeywordList";
inline constexpr const char* kValueKeywordAdmin = "KeywordAdmin";
inline constexpr const char* kValueKeywordDebug = "KeywordDebug";

// One value as read: its name, and its text when it is present.
struct SSettingValue {
    std::string name;
    std::optional<std::string> text;
};

// Applies the values over the defaults. Returns one line per malformed
// value, naming it and what it must be; empty when all were taken.
std::vector<std::string> ApplySettingValues(SWindowSettings& settings, const std::vector<SSettingValue>& values);

// The registry key, below HKEY_CURRENT_USER, and the values read from it.
inline constexpr const char* kSettingsKey = "Software\\应用程序向导生成的本地应用程序\\VANTIX\\Settings";

}  // namespace vantix
