#include "gui/window_settings_win32.h"

#include <windows.h>

#include "win32/utf16_win32.h"

namespace vantix {

namespace {

// A string value's text; none when the value is absent or not a string.
std::optional<std::string> ReadString(HKEY key, const char* name)
{
    const std::wstring wideName = Utf8ToWide(name);
    DWORD type = 0, bytes = 0;
    if (::RegQueryValueExW(key, wideName.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return std::nullopt;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::string();  // present but not a text: refused like an empty one
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    if (::RegQueryValueExW(key, wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &bytes) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    text.resize(bytes / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return WideToUtf8(text);
}

}  // namespace

std::vector<std::string> ReadWindowSettings(SWindowSettings& settings)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, Utf8ToWide(kSettingsKey).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return {};  // no key: every default stands
    }
    std::vector<SSettingValue> values;
    for (const char* name : {kValueFwKey, kValueLinkPreamble, kValueKeywordList, kValueKeywordAdmin, kValueKeywordDebug}) {
        values.push_back({name, ReadString(key, name)});
    }
    ::RegCloseKey(key);
    return ApplySettingValues(settings, values);
}

}  // namespace vantix
