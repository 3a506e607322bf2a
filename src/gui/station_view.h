#pragma once
// What the station window shows, in words, from the station's state and
// the record its front keeps: the tiles, the counters, the lines at the
// top, and which station files the window takes. Portable and tested
// natively; the Win32 side only puts these texts into controls.

#include <cstdint>
#include <string>
#include <vector>

#include "gui/station_front.h"
#include "protocol/run_settings.h"
#include "station/line_station.h"
#include "station/station_file.h"

namespace vantix {

// The window's tiles: a grid of 4 by 4 fits a screen of 1024 by 768.
inline constexpr size_t kMaxStationTiles = 16;

enum class TileTone : uint8_t { None, Pass, Fail };

struct STileView {
    std::string port;
    std::string board;   // "board 3"; "" before the first
    std::string serial;  // the board's serial number, "" when none is asked
    std::string step;
    STileProgress progress;
    std::string result;  // "PASS", "FAIL", "Port failed"; "" while none is shown
    std::string reason;  // why it failed, in words
    TileTone tone = TileTone::None;
    std::string note;    // the port's last message

    bool operator==(const STileView&) const = default;
};

// A tile as the port is now. A board's result stays until the next board's
// run has begun to erase.
STileView TileViewOf(const station::SPortStation& port, const STileRecord& record);

struct SStationCounts {
    uint32_t boards = 0, passed = 0, failed = 0;
};
SStationCounts CountsOf(const std::vector<station::SPortStation*>& ports);
// "91.6%", rounded down as vantix report rounds it; "-" without boards.
std::string YieldOf(const SStationCounts& counts);

// "D:\line\app.bin": the image as the file names it; once pinned,
// "D:\line\app.bin  CRC 1A2B3C4D, 24576 bytes"; before, the CRC the file
// holds it to, if any.
std::string ImageLine(const station::SLineSetup& setup, const SPinnedImage* pinned);
// "target A1, 115200 baud, 4 ports, presence link, serials asked"
std::string SetupLine(const station::SLineSetup& setup);
// The operator's field: what its label says, and whether it takes a word.
struct SOperatorField {
    std::string label = "Serial";
    bool wanted = false;

    bool operator==(const SOperatorField&) const = default;
};
// The field while the station runs: it names the port whose turn it is
// (`turn`, the station's WordTurn), the one a word typed goes to.
SOperatorField OperatorFieldOf(const station::SPortStation* turn);

// "HH:MM:SS text", in local time.
std::string NoticeLine(const SStationNotice& notice);

// Why the window cannot run this station file; "" when it can.
std::string WindowRefusal(const station::SStationFile& file);
// The station file's set-up over the window's own settings (the registry's
// firmware key and preamble, which the file's own override).
station::SLineSetup WindowLineSetup(const station::SStationFile& file, const SSettings& windowSettings);

}  // namespace vantix
