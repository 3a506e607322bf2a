#pragma once
// The few values that must match the boot loader or the operators' habits.
// Defaults are compiled in; the CLI takes options and environment variables,
// the Windows dialog the registry.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "image/fw_cipher.h"
#include "protocol/frame.h"

namespace vantix {

struct SKeywords {
    std::string list = "QOREL?";  // lists the two hidden modes
    std::string admin = "QOREL";  // switches admin mode
    std::string debug = "QOREL1"; // switches debug mode
};

struct SSettings {
    FwKey fwKey = g_fwKey;
    LinkPreamble linkPreamble = kDefaultLinkPreamble;
    SKeywords keywords;
};

// Exactly `count` bytes written as 2 * count hexadecimal digits ("0A1B..."),
// without separators. False (and out untouched) for anything else.
bool ParseHexBytes(std::string_view text, uint8_t* out, size_t count);

// Environment variables naming each setting.
inline constexpr const char* kEnvFwKey = "VANTIX_FW_KEY";
inline constexpr const char* kEnvLinkPreamble = "VANTIX_LINK_PREAMBLE";
inline constexpr const char* kEnvKeywordList = "VANTIX_KEYWORD_LIST";
inline constexpr const char* kEnvKeywordAdmin = "VANTIX_KEYWORD_ADMIN";
inline constexpr const char* kEnvKeywordDebug = "VANTIX_KEYWORD_DEBUG";

// Applies the environment variables that are set over `settings`. On a
// malformed value returns the message for the operator and changes nothing.
std::optional<std::string> ApplyEnvironment(SSettings& settings);

}  // namespace vantix
