/*
 * Parses the port filter and finds newly appeared ports by comparing each listing with the one
 * before. Start takes the baseline and should come before the first NewPorts, which otherwise
 * reports ports already there. The set of names in m_present links one look to the next.
 */
#include "base/ascii.h"
#include "cli/port_watch.h"

#include <stdexcept>

namespace vantix::cli {

namespace {

// Null when the row is too short or the cell holds no text, so callers need one test.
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
    // Without a second colon the length wraps to a huge number and substr stops at the end:
    // "0403:6001" gives "6001".
    const std::string_view pid =
        first == std::string_view::npos ? std::string_view() : text.substr(first + 1, second - first - 1);
    const std::string_view serial = second == std::string_view::npos ? std::string_view() : text.substr(second + 1);
    // A trailing colon, as in "0403:6001:", is refused instead of meaning any serial.
    if (!IsUsbId(vid) || !IsUsbId(pid) || (second != std::string_view::npos && serial.empty())) {
        if (error) *error = "--match takes VID:PID or VID:PID:SERIAL, with four hexadecimal digits each for VID and PID (as 'vantix ports' shows them)";
        return std::nullopt;
    }
    return SPortMatch{AsciiLower(vid), AsciiLower(pid), std::string(serial)};
}

bool PortMatches(const SPortMatch& match, const std::vector<PortCell>& row)
{
    const std::string* vid = Text(row, kVidColumn);
    const std::string* pid = Text(row, kPidColumn);
    if (!vid || !pid || AsciiLower(*vid) != match.vid || AsciiLower(*pid) != match.pid) return false;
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
        // Leaves m_present alone, so a failed listing does not make every port look new
        // afterwards.
        return {};
    }
    std::set<std::string> present;
    std::vector<std::string> appeared;
    for (const auto& row : table.rows) {
        const std::string* name = Text(row, kPortColumn);
        if (!name || name->empty()) continue;
        // Recorded before the match is tested: a port that does not match counts as seen too.
        present.insert(*name);
        if (m_present.count(*name)) continue;
        if (m_match && !PortMatches(*m_match, row)) continue;
        appeared.push_back(*name);
    }
    // Replaced, not merged, so that a port that has gone is forgotten and counts as new on its
    // return.
    m_present = std::move(present);
    return appeared;
}

}  // namespace vantix::cli
