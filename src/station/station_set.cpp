#include "station/station_set.h"

#include <algorithm>

namespace vantix::station {

CStationSet::~CStationSet()
{
    RequestStop();
    Join();
}

SPortStation& CStationSet::Start(const std::string& port, std::unique_ptr<IStationOutput> output,
                                 const SSettings& settings, const SStationPlan& plan,
                                 const std::function<void(CUpdateRun&)>& prepare)
{
    SStationPlan& kept = m_plans.emplace_back(plan);
    kept.stop = &m_stop;
    auto station = std::make_unique<SPortStation>();
    station->name = port;
    EquipStation(*station, std::move(output), settings);
    if (prepare) prepare(*station->run);
    station->thread = std::thread(ServePort, std::ref(*station), std::cref(kept));
    m_stations.push_back(std::move(station));
    return *m_stations.back();
}

bool CStationSet::Has(const std::string& port) const
{
    return std::any_of(m_stations.begin(), m_stations.end(), [&](const auto& s) { return s->name == port; });
}

bool CStationSet::Active() const
{
    return std::any_of(m_stations.begin(), m_stations.end(),
                       [](const auto& s) { return s->step != StationStep::Done; });
}

void CStationSet::RequestStop()
{
    m_stop = true;
    for (auto& s : m_stations) s->run->RequestStop();
}

void CStationSet::Join()
{
    for (auto& s : m_stations)
        if (s->thread.joinable()) s->thread.join();
}

BoardEnd CStationSet::WorstEnd() const
{
    BoardEnd worst = BoardEnd::Passed;
    for (const auto& s : m_stations) worst = std::max(worst, s->worstEnd.load());
    return worst;
}

}  // namespace vantix::station
