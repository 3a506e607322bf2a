#pragma once
// The window's side of a line station: what the station's threads tell it,
// kept in one record under a lock, which the window copies on its timer.
// The threads never wait for the window. News that should show at once (a
// board's result, a port's message, a station notice, a serial number
// asked for) also calls the news sink, once until the window has taken the
// news: one post on its way at most, however many ports are busy. Progress
// only writes into the record; the timer shows it. A port's messages land
// on its tile, never in a box: nothing modal comes from a worker.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "station/line_station.h"

namespace vantix {

// A tile's progress bar as its port's run last set it.
struct STileProgress {
    bool busy = false;      // a moving band instead of a position
    uint32_t ranges = 0;    // counts the ranges set: each one empties the bar
    uint32_t maximum = 0;
    uint32_t position = 0;

    bool operator==(const STileProgress&) const = default;
};

// What a port's output has told its tile.
struct STileRecord {
    STileProgress progress;
    std::optional<station::SBoardResult> result;  // the last board's
    std::string resultSerial;                     // that board's serial number
    std::string note;                             // the port's last message
    MessageKind noteKind = MessageKind::Info;
};

struct SStationNotice {
    MessageKind kind = MessageKind::Info;
    std::string text;
    std::chrono::system_clock::time_point when;
};

// A copy of the record, for the window thread.
struct SStationNews {
    std::vector<STileRecord> tiles;
    std::vector<SStationNotice> notices;  // every notice of the station, oldest first
};

class CStationFront : public station::ILineFront {
public:
    // The station's ports, one tile each, in the order the station starts them.
    explicit CStationFront(size_t ports);

    // Called on a station thread, with the record's lock held: it must not
    // wait (a PostMessage). The window clears the pending news in TakeNews.
    void SetNewsSink(std::function<void()> sink);

    std::unique_ptr<station::IStationOutput> PortOutput(const std::string& port) override;
    void PortReady(station::SPortStation& station) override;
    void StationNotice(MessageKind kind, const std::string& text) override;
    // The window's field asks for it: the station says which port's turn it is (WordTurn).
    void SerialWanted(const std::string& port, uint32_t board) override;

    // The record as it is now; from here on, news calls the sink again.
    SStationNews TakeNews();

private:
    class CTileOutput;
    // With the lock held.
    void NewsLocked();

    std::mutex m_lock;
    std::vector<STileRecord> m_tiles;
    std::vector<station::SPortStation*> m_stations;  // set as each port is equipped
    std::vector<SStationNotice> m_notices;
    size_t m_outputsMade = 0;
    size_t m_portsReady = 0;
    bool m_newsPending = false;
    std::function<void()> m_sink;
};

}  // namespace vantix
