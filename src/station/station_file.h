#pragma once
// A station file: the set-up of one production line's station, an INI text
// that both the window and the command run. One [station] section of
// `key = value` lines; a line that begins with # or ; is a comment. Every
// value is checked as it is read, so a malformed file is refused with its
// line and key before any board, and a key this program does not know is an
// error rather than a setting silently ignored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/fw_cipher.h"
#include "protocol/frame.h"
#include "protocol/reset_sequence.h"
#include "station/port_station.h"
#include "station/port_watch.h"

namespace vantix::station {

// What the file sets; what it leaves out stays unset, for the front end's
// defaults and options to fill in. Paths are resolved against the folder
// of the station file, so that a file opened from anywhere finds its image.
struct SStationFile {
    std::string path;                    // the station file as given
    std::string image;                   // required
    std::optional<uint32_t> crc;         // the image CRC the log shows
    std::optional<std::string> target;   // target-port bytes
    std::optional<int32_t> baud;
    std::vector<std::string> ports;
    std::optional<SPortMatch> match;     // instead of ports: ports that appear
    std::optional<SResetSequence> reset;
    std::optional<long> linkTimeoutS;    // 0 waits for ever
    std::optional<long> eraseTimeoutS;   // a try of the erase at most; 0: the protocol's rule
    std::optional<BoardPresence> presence;
    std::optional<uint32_t> boards;      // per port; 0 until stopped
    std::optional<uint32_t> stopAfterFailures;  // in a row, per port; 0 never
    std::optional<bool> askSerials;      // serials = ask
    std::optional<std::string> report;
    std::optional<std::string> logDir;
    std::optional<std::string> stationId;
    std::optional<FwKey> key;
    std::optional<LinkPreamble> preamble;
};

// The text of a station file read from `path`, checked. nullopt, with the
// reason in `error` ("line.ini:7: baud: ..."), when it is refused.
std::optional<SStationFile> ParseStationFile(std::string_view text, const std::string& path, std::string* error);
// Reads and parses the file; a file that cannot be read is refused with why.
std::optional<SStationFile> ReadStationFile(const std::string& path, std::string* error);

// The keys a station file may set, in the order the documentation gives them.
const std::vector<std::string_view>& StationFileKeys();

}  // namespace vantix::station
