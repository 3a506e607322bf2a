/*
 * Parses hexadecimal byte strings and lays environment variables over the settings.
 * ApplyEnvironment works on a copy and assigns it back only once each variable that is set has
 * passed its check, so an early return with a message leaves the caller's settings whole.
 */
#include "ui/settings.h"

#include <cstdlib>

namespace vantix {

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool ParseHexBytes(std::string_view text, uint8_t* out, size_t count)
{
    if (text.size() != 2 * count) return false;
    // The digits are all checked before the first write, which keeps out untouched on failure.
    for (char c : text)
        if (HexValue(c) < 0) return false;
    // The first digit of a pair is the high nibble: "1B" gives 1 << 4 | 11 = 27.
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(HexValue(text[2 * i]) << 4 | HexValue(text[2 * i + 1]));
    return true;
}

std::optional<std::string> ApplyEnvironment(SSettings& settings)
{
    SSettings result = settings;
    if (const char* key = std::getenv(kEnvFwKey)) {
        if (!ParseHexBytes(key, result.fwKey.data(), result.fwKey.size()))
            return std::string(kEnvFwKey) + " must be 16 hexadecimal digits";
    }
    if (const char* preamble = std::getenv(kEnvLinkPreamble)) {
        if (!ParseHexBytes(preamble, result.linkPreamble.data(), result.linkPreamble.size()))
            return std::string(kEnvLinkPreamble) + " must be 8 hexadecimal digits";
    }
    struct {
        const char* name;
        std::string* value;
    } keywords[] = {{kEnvKeywordList, &result.keywords.list},
                    {kEnvKeywordAdmin, &result.keywords.admin},
                    {kEnvKeywordDebug, &result.keywords.debug}};
    for (auto& k : keywords) {
        if (const char* text = std::getenv(k.name)) {
            // A variable set to nothing is refused, while an unset one keeps the present keyword.
            if (!*text) return std::string(k.name) + " must not be empty";
            *k.value = text;
        }
    }
    settings = result;
    return std::nullopt;
}

}  // namespace vantix
