#include "station/port_presence.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>
#include <stdexcept>

#include "serial/port_records.h"

namespace vantix::station {

namespace {

std::string PortKey(std::string name)
{
    if (name.rfind("\\\\.\\", 0) == 0) name.erase(0, 4);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// The stations that follow ports look several times a second each; within
// this long they share one listing, as it is the costly part.
constexpr auto kListingFresh = std::chrono::milliseconds(150);

// The system's ports now, or a listing at most kListingFresh old. A failed
// listing is thrown, not kept.
std::vector<SPortRecord> RecentListing()
{
    static std::mutex lock;
    static std::vector<SPortRecord> ports;
    static std::chrono::steady_clock::time_point listedAt;
    static bool listed = false;
    std::lock_guard<std::mutex> hold(lock);
    const auto now = std::chrono::steady_clock::now();
    if (!listed || now - listedAt >= kListingFresh) {
        ports = ListPorts();
        listedAt = now;
        listed = true;
    }
    return ports;
}

}  // namespace

// The same listing as `vantix ports` and the dialog's COM list: a port is
// there when the system lists it.
bool PortPresent(const std::string& name)
{
    std::vector<SPortRecord> ports;
    try {
        ports = RecentListing();
    } catch (const std::runtime_error&) {
        return false;
    }
    const std::string key = PortKey(name);
    return std::any_of(ports.begin(), ports.end(), [&](const SPortRecord& port) { return PortKey(port.name) == key; });
}

}  // namespace vantix::station
