#pragma once
// The command's overrides of the run settings from its environment.

#include <optional>
#include <string>

#include "protocol/run_settings.h"

namespace vantix {

// Environment variables naming each setting.
inline constexpr const char* kEnvFwKey = "VANTIX_FW_KEY";
inline constexpr const char* kEnvLinkPreamble = "VANTIX_LINK_PREAMBLE";
// Defaults of vantix update's --com and --baud.
inline constexpr const char* kEnvCom = "VANTIX_COM";
inline constexpr const char* kEnvBaud = "VANTIX_BAUD";

// Applies the environment variables that are set over `settings`. On a
// malformed value returns the message for the operator and changes nothing.
std::optional<std::string> ApplyEnvironment(SSettings& settings);

}  // namespace vantix
