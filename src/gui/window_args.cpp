#include "gui/window_args.h"

namespace vantix {

std::optional<SWindowArgs> ParseWindowArgs(const std::vector<std::string>& args, std::string* error)
{
    auto refuse = [&](const std::string& why) -> std::optional<SWindowArgs> {
        if (error) *error = why + "\r\n\r\nusage: " + kWindowUsage;
        return std::nullopt;
    };
    SWindowArgs parsed;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--station") {
            if (parsed.stationFile) return refuse("--station is given twice");
            if (i + 1 == args.size() || args[i + 1].empty()) return refuse("--station names no station file");
            parsed.stationFile = args[++i];
        } else if (args[i] == "--start") {
            parsed.start = true;
        } else {
            return refuse("unknown argument '" + args[i] + "'");
        }
    }
    if (parsed.start && !parsed.stationFile) return refuse("--start starts a station: give it --station FILE");
    return parsed;
}

}  // namespace vantix
