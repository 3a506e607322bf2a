#pragma once
// The command's environment: the variables of the settings table (VANTIX_BAUD,
// VANTIX_FW_KEY, VANTIX_LINK_PREAMBLE) under a station file and the
// options, and vantix update's VANTIX_COM.

#include <functional>
#include <optional>
#include <string>

#include "station/line_settings.h"

namespace vantix {

// The default of vantix update's --com, which no station file key sets.
inline constexpr const char* kEnvCom = "VANTIX_COM";

// The variable of a setting of the table: EnvironmentOf("key") is "VANTIX_FW_KEY".
const char* EnvironmentOf(const char* key);

// Each setting of the table that has a variable takes its value over
// `setup`, unless `givenAbove` says a station file or an option gives that
// setting (its variable is then not read). A variable set empty counts as
// not set. On a malformed value returns what the operator is told
// ("VANTIX_BAUD must be one of ...") and changes nothing.
std::optional<std::string> ApplyEnvironment(
    station::SLineSetup& setup, const std::function<bool(const station::SLineSetting&)>& givenAbove = {});

}  // namespace vantix
