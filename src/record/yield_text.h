#pragma once
// The yield as the operator reads it, in the station window's counts and in
// vantix report's summary alike.

#include <cstdint>
#include <optional>
#include <string>

namespace vantix::record {

// "95.8%" of passed boards per thousand, rounded down; "-" without boards.
std::string YieldText(const std::optional<uint64_t>& permille);

}  // namespace vantix::record
