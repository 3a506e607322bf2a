/*
 * Applies the environment variables named in the settings table to a line setup, working on a copy
 * that replaces the caller's only when every value was taken.
 */
#include "cli/cli_settings.h"

#include <cstdlib>

namespace vantix {

using namespace station;

const char* EnvironmentOf(const char* key) { return SettingOfKey(key)->environment; }

std::optional<std::string> ApplyEnvironment(SLineSetup& setup,
                                            const std::function<bool(const SLineSetting&)>& givenAbove)
{
    SLineSetup result = setup;
    for (const SLineSetting& setting : LineSettings()) {
        // Asked before getenv, so a setting given elsewhere cannot fail on a bad variable.
        if (!setting.environment || (givenAbove && givenAbove(setting))) continue;
        const char* value = std::getenv(setting.environment);
        if (!value || !*value) continue;
        if (const std::string why = setting.take(value, result, "."); !why.empty())
            return SettingRefusal(setting, SettingSource::Environment, why);
    }
    setup = std::move(result);
    return std::nullopt;
}

}  // namespace vantix
