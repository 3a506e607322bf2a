/*
 * Checks setting texts one by one and writes the usable ones into the caller's settings. A value's
 * name selects either a hex parse or a keyword slot. A text that fails its test leaves its field
 * untouched and adds a line to the returned list. Values apply in list order, so of two good texts
 * with the same name the later wins.
 */
#include "base/hex.h"
#include "gui/window_settings.h"

#include <algorithm>

namespace vantix {

namespace {

// PORT turns typed letters into capitals: a keyword with a small letter
// could never be entered.
bool UsableKeyword(const std::string& text)
{
    // none_of is true for an empty text, so emptiness needs its own test. "AB1" passes, "Ab1" does
    // not.
    return !text.empty() && std::none_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

}  // namespace

std::vector<std::string> ApplySettingValues(SWindowSettings& settings, const std::vector<SSettingValue>& values)
{
    std::vector<std::string> refused;
    for (const SSettingValue& value : values) {
        if (!value.text) continue;
        const std::string& text = *value.text;
        bool taken = true;
        std::string rule;
        if (value.name == kValueFwKey) {
            FwKey key{};
            // Parsed into a local, so a failed parse cannot leave a half-written key in the
            // settings.
            taken = ParseHexBytes(text, key.data(), key.size());
            if (taken) settings.run.fwKey = key;
            rule = "16 hexadecimal digits";
        } else if (value.name == kValueLinkPreamble) {
            LinkPreamble preamble{};
            taken = ParseHexBytes(text, preamble.data(), preamble.size());
            if (taken) settings.run.linkPreamble = preamble;
            rule = "8 hexadecimal digits";
        } else {
            std::string* keyword = value.name == kValueKeywordList    ? &settings.keywords.list
                                   : value.name == kValueKeywordAdmin ? &settings.keywords.admin
                                   : value.name == kValueKeywordDebug ? &settings.keywords.debug
                                                                      : nullptr;
            // An unknown name is skipped without a refusal line.
            if (!keyword) continue;
            taken = UsableKeyword(text);
            if (taken) *keyword = text;
            rule = "a text without small letters, not empty";
        }
        if (!taken) refused.push_back(value.name + " must be " + rule + "; the default is used.");
    }
    return refused;
}

}  // namespace vantix
