#include "gui/station_front.h"

#include <algorithm>
#include <stdexcept>

namespace vantix {

// One port's output: everything into its tile's record.
class CStationFront::CTileOutput : public station::IStationOutput {
public:
    CTileOutput(CStationFront& front, size_t tile) : m_front(front), m_tile(tile) {}

    // The log goes to the board's log file, which the station keeps; a tile has no room for it.
    void Log(std::string_view) override {}
    void AppendLogText(std::string_view) override {}
    void ConsoleTrace(const SConsoleTrace&) override {}
    void SetStatus(std::string_view) override {}
    void Flush() override {}
    // The tile's step says it while it lasts (station::ActivityText), and the board's log file keeps it.
    void LongWait(const SLongWait&) override {}

    void ShowMessage(MessageKind kind, std::string_view text) override
    {
        std::lock_guard<std::mutex> hold(m_front.m_lock);
        STileRecord& tile = m_front.m_tiles[m_tile];
        tile.note.assign(text);
        tile.noteKind = kind;
        m_front.NewsLocked();
    }
    void BoardResult(const station::SBoardResult& result) override
    {
        std::lock_guard<std::mutex> hold(m_front.m_lock);
        STileRecord& tile = m_front.m_tiles[m_tile];
        tile.result = result;
        // Read here, on the port's thread: the next board clears it.
        const station::SPortStation* station = m_front.m_stations[m_tile];
        tile.resultSerial = station ? station->Serial() : std::string();
        m_front.NewsLocked();
    }
    void ProgressBusy() override
    {
        std::lock_guard<std::mutex> hold(m_front.m_lock);
        m_front.m_tiles[m_tile].progress.busy = true;
    }
    void ProgressRange(uint32_t maximum) override
    {
        std::lock_guard<std::mutex> hold(m_front.m_lock);
        STileProgress& progress = m_front.m_tiles[m_tile].progress;
        progress.busy = false;
        ++progress.ranges;
        progress.maximum = maximum;
        progress.position = 0;
    }
    void ProgressStep() override
    {
        std::lock_guard<std::mutex> hold(m_front.m_lock);
        STileProgress& progress = m_front.m_tiles[m_tile].progress;
        progress.position = std::min(progress.position + 1, progress.maximum);
    }
    void ProgressSetPos(uint32_t position) override
    {
        std::lock_guard<std::mutex> hold(m_front.m_lock);
        m_front.m_tiles[m_tile].progress.position = position;
    }

private:
    CStationFront& m_front;
    size_t m_tile;
};

CStationFront::CStationFront(size_t ports) : m_tiles(ports), m_stations(ports, nullptr) {}

void CStationFront::SetNewsSink(std::function<void()> sink)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_sink = std::move(sink);
}

std::unique_ptr<station::IStationOutput> CStationFront::PortOutput(const std::string& port)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // The window refuses a station of ports that appear: every port has its tile.
    if (m_outputsMade == m_tiles.size()) throw std::logic_error("no tile left for the port " + port);
    return std::make_unique<CTileOutput>(*this, m_outputsMade++);
}

void CStationFront::PortReady(station::SPortStation& station)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_portsReady < m_stations.size()) m_stations[m_portsReady++] = &station;
}

void CStationFront::StationNotice(MessageKind kind, const std::string& text)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_notices.push_back({kind, text, std::chrono::system_clock::now()});
    NewsLocked();
}

void CStationFront::SerialWanted(const std::string&, uint32_t)
{
    std::lock_guard<std::mutex> hold(m_lock);
    NewsLocked();
}

SStationNews CStationFront::TakeNews()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_newsPending = false;
    return {m_tiles, m_notices};
}

void CStationFront::NewsLocked()
{
    if (m_newsPending || !m_sink) return;
    m_newsPending = true;
    m_sink();
}

}  // namespace vantix
