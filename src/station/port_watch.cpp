#include "base/ascii.h"
#include "station/port_watch.h"

#include <stdexcept>

namespace vantix::station {

namespace {
constexpr uint32_t kNewPortOpenMs = 2000;
}

SStationPlan WatchedPortPlan(SStationPlan plan, bool named)
{
    plan.boardAfterBoard = true;
    plan.openRetryMs = kNewPortOpenMs;
    if (named) {
        plan.boards = 0;
        plan.presence = BoardPresence::Port;
    }
    return plan;
}

std::optional<SPortMatch> ParsePortMatch(std::string_view text, std::string* error)
{
    const size_t first = text.find(':');
    const size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
    const std::string_view vid = text.substr(0, first);
    const std::string_view pid =
        first == std::string_view::npos ? std::string_view() : text.substr(first + 1, second - first - 1);
    const std::string_view serial = second == std::string_view::npos ? std::string_view() : text.substr(second + 1);
    if (!IsUsbId(vid) || !IsUsbId(pid) || (second != std::string_view::npos && serial.empty())) {
        if (error) *error = "takes VID:PID or VID:PID:SERIAL, with four hexadecimal digits each for VID and PID (as 'vantix ports' shows them)";
        return std::nullopt;
    }
    return SPortMatch{AsciiLower(vid), AsciiLower(pid), std::string(serial)};
}

std::string PortMatchText(const SPortMatch& match)
{
    return match.vid + ":" + match.pid + (match.serial.empty() ? "" : ":" + match.serial);
}

bool PortMatches(const SPortMatch& match, const SPortRecord& port)
{
    if (AsciiLower(port.vid) != match.vid || AsciiLower(port.pid) != match.pid) return false;
    return match.serial.empty() || port.serial == match.serial;
}

CPortWatch::CPortWatch(Lister lister, std::optional<SPortMatch> match)
    : m_lister(std::move(lister)), m_match(std::move(match))
{
}

void CPortWatch::Start()
{
    m_present.clear();
    NewPorts();
    m_taken.clear();
}

std::vector<std::string> CPortWatch::NewPorts(std::vector<std::string>* gone)
{
    std::vector<SPortRecord> ports;
    try {
        ports = m_lister();
    } catch (const std::runtime_error&) {
        return {};
    }
    std::set<std::string> present;
    std::vector<std::string> appeared;
    for (const SPortRecord& port : ports) {
        if (port.name.empty()) continue;
        present.insert(port.name);
        if (m_present.count(port.name)) continue;
        if (m_match && !PortMatches(*m_match, port)) continue;
        appeared.push_back(port.name);
    }
    for (auto taken = m_taken.begin(); taken != m_taken.end();) {
        if (present.count(*taken)) {
            ++taken;
            continue;
        }
        if (gone) gone->push_back(*taken);
        taken = m_taken.erase(taken);
    }
    m_taken.insert(appeared.begin(), appeared.end());
    m_present = std::move(present);
    return appeared;
}

}  // namespace vantix::station
