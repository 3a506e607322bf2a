#pragma once
// The stations of one command: a station per port, each on a thread of its
// own, all stopped at once by the operator's one stop request.

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "station/port_station.h"

namespace vantix::station {

class CStationSet {
public:
    CStationSet() = default;
    // Stops what still runs, and waits for it.
    ~CStationSet();
    CStationSet(const CStationSet&) = delete;
    CStationSet& operator=(const CStationSet&) = delete;

    // Starts a station on `port` that speaks through `output`, with the
    // plan's choices and this set's stop request. `prepare` sees the run
    // before the station's thread starts (a wire trace, say).
    SPortStation& Start(const std::string& port, std::unique_ptr<IStationOutput> output, const SSettings& settings,
                        const SStationPlan& plan, const std::function<void(CUpdateRun&)>& prepare = {});
    bool Has(const std::string& port) const;
    // Some station has not ended yet.
    bool Active() const;
    // The operator's stop, for every station: the run under way stops, and
    // no station takes another board.
    void RequestStop();
    bool StopRequested() const { return m_stop; }
    // Waits for every station's thread to end.
    void Join();
    // The worst end of every board on every port.
    BoardEnd WorstEnd() const;
    const std::vector<std::unique_ptr<SPortStation>>& Stations() const { return m_stations; }

private:
    std::atomic<bool> m_stop{false};
    // A station's thread reads its plan to the end: one kept per station,
    // at an address that does not move.
    std::deque<SStationPlan> m_plans;
    std::vector<std::unique_ptr<SPortStation>> m_stations;
};

}  // namespace vantix::station
