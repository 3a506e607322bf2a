#include "cli/port_watch.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace vantix::cli {

namespace {

bool IsHex4(std::string_view text)
{
    return text.size() == 4 && std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

const std::string* Text(const std::vector<PortCell>& row, size_t column)
{
    return column < row.size() ? std::get_if<std::string>(&row[column]) : nullptr;
}

}  // namespace

std::optional<SPortMatch> ParsePortMatch(std::string_view text, std::string* error)
{
    const size_t first = text.find(':');
    const size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
    const std::string_view vid = text.substr(0, first);
    const std::string_view pid =
        first == std::string_view::npos ? std::string_view() : text.substr(first + 1, second - first - 1);
    const std::string_view serial = second == std::string_view::npos ? std::string_view() : text.substr(second + 1);
    if (!IsHex4(vid) || !IsHex4(pid) || (second != std::string_view::npos && serial.empty())) {
        if (error) *error = "--match takes VID:PID or VID:PID:SERIAL, with four hexadecimal digits each for VID and PID (as 'vantix ports' shows them)";
        return std::nullopt;
    }
    return SPortMatch{Lower(vid), Lower(pid), std::string(serial)};
}

bool PortMatches(const SPortMatch& match, const std::vector<PortCell>& row)
{
    const std::string* vid = Text(row, kVidColumn);
    const std::string* pid = Text(row, kPidColumn);
    if (!vid || !pid || Lower(*vid) != match.vid || Lower(*pid) != match.pid) return false;
    if (match.serial.empty()) return true;
    const std::string* serial = Text(row, kSerialColumn);
    return serial && *serial == match.serial;
}

CPortWatch::CPortWatch(Lister lister, std::optional<SPortMatch> match)
    : m_lister(std::move(lister)), m_match(std::move(match))
{
}

void CPortWatch::Start()
{
    m_present.clear();
    NewPorts();
}

std::vector<std::string> CPortWatch::NewPorts()
{
    SPortTable table;
    try {
        table = m_lister();
    } catch (const std::runtime_error&) {
        return {};
    }
    std::set<std::string> present;
    std::vector<std::string> appeared;
    for (const auto& row : table.rows) {
        const std::string* name = Text(row, kPortColumn);
        if (!name || name->empty()) continue;
        present.insert(*name);
        if (m_present.count(*name)) continue;
        if (m_match && !PortMatches(*m_match, row)) continue;
        appeared.push_back(*name);
    }
    m_present = std::move(present);
    return appeared;
}

}  // namespace vantix::cli
