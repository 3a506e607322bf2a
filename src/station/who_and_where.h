#pragma once
// Who runs a station and where, for its records.

#include <string>

namespace vantix::station {

// This machine's name; "unknown" where the system does not say.
std::string HostName();
// The logged-in user's name; "unknown" where the system does not say.
std::string LoggedInUser();

}  // namespace vantix::station
