#pragma once
// VANTIX.exe's command line: nothing for the one-board window, or a
// station file to open in the station window, started at once with --start
// (a line PC that boots straight into its station).

#include <optional>
#include <string>
#include <vector>

namespace vantix {

struct SWindowArgs {
    std::optional<std::string> stationFile;
    bool start = false;
};

inline constexpr const char* kWindowUsage = "VANTIX.exe [--station FILE [--start]]";

// The arguments after the program's name; nullopt, with why in `error`, for a
// command line the program does not take.
std::optional<SWindowArgs> ParseWindowArgs(const std::vector<std::string>& args, std::string* error);

}  // namespace vantix
