#include "gui/window_settings_win32.h"

#include <windows.h>

#include "win32/reg_key.h"

namespace vantix {

namespace {

// A string value's text; none when the value is absent or cannot be read.
std::optional<std::string> ReadString(const CRegKey& key, const char* name)
{
    SRegValue value;
    if (key.QueryValue(name, value) != ERROR_SUCCESS) return std::nullopt;
    if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) return std::string();  // present but not a text: refused like an empty one
    return value.Text();
}

}  // namespace

std::vector<std::string> ReadWindowSettings(SWindowSettings& settings)
{
    CRegKey key;
    if (key.Open(HKEY_CURRENT_USER, kSettingsKey) != ERROR_SUCCESS) return {};  // no key: every default stands
    std::vector<SSettingValue> values;
    for (const char* name : {kValueFwKey, kValueLinkPreamble, kValueKeywordList, kValueKeywordAdmin, kValueKeywordDebug}) {
        values.push_back({name, ReadString(key, name)});
    }
    return ApplySettingValues(settings, values);
}

}  // namespace vantix
