#pragma once
// The settings of a line's station: what a station runs, whichever front end
// set it up.

#include <cstdint>
#include <optional>
#include <string>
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
};

}  // namespace vantix::station
