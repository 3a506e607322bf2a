#pragma once
// The settings of a line's station: what a station runs (SLineSetup), and
// the table of the settings a station file and vantix update give it, each
// row one setting with its key, its option, its variable, how its value is
// read and checked and what a refused one is told. The station file and the
// command both walk the table, so that a value reads the same and is refused
// in the same words wherever it is given.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bauds.h"
#include "protocol/reset_sequence.h"
#include "protocol/run_settings.h"
#include "station/board_presence.h"
#include "station/port_watch.h"

namespace vantix::station {

// What a station runs: a station file's values, or the defaults, after the
// front end's own overrides.
struct SLineSetup {
    std::string image;
    std::optional<uint32_t> crc;      // set: an image with another CRC is refused
    std::string target = "A1";
    bool adminMode = false;
    bool debugMode = true;
    int32_t baud = kDefaultBaud;
    std::vector<std::string> ports;
    std::optional<SPortMatch> match;  // set: each port that appears and matches
    bool watch = false;               // each port that appears (with or without a match)
    SResetSequence reset;
    std::optional<long> linkTimeoutS;  // 0 waits for ever; unset: as LinkTimeoutS() says
    long eraseTimeoutS = 0;           // a try of the erase at most; 0: the protocol's rule
    BoardPresence presence = BoardPresence::Link;
    uint32_t boards = 0;              // per port; 0 until stopped
    bool boardAfterBoard = true;      // false: one board per port, no board numbers
    uint32_t stopAfterFailures = 0;
    bool askSerials = false;
    std::optional<std::string> report;  // "-": standard output
    std::string logDir;
    std::string stationId;            // the host name when empty
    SSettings settings;
    std::optional<std::string> stationFile;  // the station file the setup comes from

    // A single update gives up on a boot loader that has not answered the
    // link within half a minute, long enough for a device put into it by
    // hand; a station waits for each next board as long as it takes.
    static constexpr long kSingleUpdateLinkTimeoutS = 30;
    long LinkTimeoutS() const { return linkTimeoutS.value_or(boardAfterBoard ? 0 : kSingleUpdateLinkTimeoutS); }

    bool operator==(const SLineSetup&) const = default;
};

// One setting: a station file gives it by its key, vantix update by its
// option (over the file) and, where it has one, by its environment variable
// (under the file).
struct SLineSetting {
    const char* key;                    // in a station file
    const char* option = nullptr;       // vantix update's, without "--"; nullptr: none
    char shortOption = 0;               // -b for --baud; 0: none
    const char* environment = nullptr;  // read by vantix update; nullptr: none
    // Reads `value` into `setup`: "" when it is taken, else what is wrong
    // with it, told after the name it was given by (SettingRefusal). A path
    // is taken from `folder` (a station file's own; "." for an option).
    std::string (*take)(std::string_view value, SLineSetup& setup, std::string_view folder);
    // The value `setup` holds, as a station file writes it.
    std::string (*text)(const SLineSetup& setup);
    // What is wrong is a sentence of its own (a reset sequence's reason),
    // which a colon sets off from an option's name as well.
    bool ownSentence = false;
};

// Every setting, in the order the documentation gives them.
std::span<const SLineSetting> LineSettings();
// The setting of a station file's key, or of an option; null when none.
const SLineSetting* SettingOfKey(std::string_view key);
const SLineSetting* SettingOfOption(std::string_view option);

// Where a refused value was given, for the name its refusal is told after.
enum class SettingSource : uint8_t { StationFile, Option, Environment };
// "baud: must be one of ...", "--baud must be one of ...", "VANTIX_BAUD must
// be one of ...": one text, after the name the value was given by.
std::string SettingRefusal(const SLineSetting& setting, SettingSource source, std::string_view why);

}  // namespace vantix::station
