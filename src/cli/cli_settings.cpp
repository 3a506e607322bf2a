#include "base/hex.h"
#include "cli/cli_settings.h"

#include <cstdlib>

namespace vantix {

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
    settings = result;
    return std::nullopt;
}

}  // namespace vantix
