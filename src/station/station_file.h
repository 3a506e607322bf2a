#pragma once
// A station file: the set-up of one production line's station, an INI text
// that both the window and the command run. One [station] section of
// `key = value` lines; a line that begins with # or ; is a comment. Every
// value is checked as it is read, so a malformed file is refused with its
// line and key before any board, and a key this program does not know is an
// error rather than a setting silently ignored.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "station/line_settings.h"

namespace vantix::station {

// A station file read: its values over the defaults, and the keys it gave,
// for what the front end's own settings give where it gives nothing. Paths
// are resolved against the folder of the station file, so that a file
// opened from anywhere finds its image.
struct SStationFile {
    SLineSetup setup;               // setup.stationFile: the file as given
    std::vector<std::string> keys;  // in the order given

    bool Gives(std::string_view key) const;
    const std::string& Path() const { return *setup.stationFile; }
};

// The text of a station file read from `path`, checked. nullopt, with the
// reason in `error` ("line.ini:7: baud: ..."), when it is refused.
std::optional<SStationFile> ParseStationFile(std::string_view text, const std::string& path, std::string* error);
// Reads and parses the file; a file that cannot be read is refused with why.
std::optional<SStationFile> ReadStationFile(const std::string& path, std::string* error);

// The file as a station file writes it: "[station]", then each key it gives,
// in the table's order, with the value its set-up holds. Read from the
// working folder it gives the same set-up (its paths are as resolved).
std::string StationFileText(const SStationFile& file);

// The keys a station file may set, in the order the documentation gives them.
const std::vector<std::string_view>& StationFileKeys();

}  // namespace vantix::station
