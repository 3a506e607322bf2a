// The station file, text from outside: any text is read or refused with a
// reason, and a file that is read, written back as a station file from the
// settings table, reads as the same set-up with the same keys.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "station/station_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vantix::station;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::optional<SStationFile> file = ParseStationFile(text, "line.ini", &error);
    if (!file) {
        if (error.rfind("line.ini:", 0) != 0) __builtin_trap();
        return 0;
    }
    const std::string written = StationFileText(*file);
    const std::optional<SStationFile> again = ParseStationFile(written, "line.ini", &error);
    if (!again || !(again->setup == file->setup)) __builtin_trap();
    if (std::set<std::string>(again->keys.begin(), again->keys.end()) !=
        std::set<std::string>(file->keys.begin(), file->keys.end()))
        __builtin_trap();
    // Written once more, it is the same text: the printer is a fixed point.
    if (StationFileText(*again) != written) __builtin_trap();
    return 0;
}
