#include "cli/option_tables.h"

#include <iterator>
#include <vector>

#include "station/line_settings.h"

namespace vantix::cli {

namespace {

constexpr SOptionSpec kCheckOptions[] = {
    {"target", true, 't'}, {"port", true, 0, "target"}, {"admin", false}, {"key", true}, {"json", false},
    {"help", false, 'h'},
};

// vantix update's own options; the settings table (station/line_settings.h)
// adds the option of each setting that has one.
constexpr SOptionSpec kUpdateOwnOptions[] = {
    {"com", true, 'c'},
    {"sim", false},
    {"port", true, 0, "target"},
    {"admin", false},
    {"no-debug", false},
    {"repeat", true, 0, nullptr, true},
    {"watch", false},
    {"station", true},
    {"quiet", false, 'q'},
    {"verbose", false, 'v'},
    {"help", false, 'h'},
};

constexpr SOptionSpec kPortsOptions[] = {{"json", false}, {"help", false, 'h'}};

constexpr SOptionSpec kSimOptions[] = {
    {"device", true},       {"key", true},        {"preamble", true},   {"fault", true},      {"baud-timing", true},
    {"latency", true},      {"frame-gap", true},  {"board", true},      {"board-swap", true}, {"out", true},
    {"transcript", true},   {"link", true},       {"check-vectors", false}, {"once", false},  {"flash", true},
    {"flash-out", true},    {"help", false, 'h'},
};

constexpr SOptionSpec kReportOptions[] = {{"json", false}, {"html", true}, {"help", false, 'h'}};

}  // namespace

std::span<const SOptionSpec> CheckOptions() { return kCheckOptions; }

std::span<const SOptionSpec> UpdateOptions()
{
    static const std::vector<SOptionSpec> options = [] {
        std::vector<SOptionSpec> all(std::begin(kUpdateOwnOptions), std::end(kUpdateOwnOptions));
        for (const station::SLineSetting& setting : station::LineSettings())
            if (setting.option) all.push_back({setting.option, true, setting.shortOption});
        return all;
    }();
    return options;
}

std::span<const SOptionSpec> PortsOptions() { return kPortsOptions; }
std::span<const SOptionSpec> SimOptions() { return kSimOptions; }
std::span<const SOptionSpec> ReportOptions() { return kReportOptions; }
std::span<const SCommandOptions> CommandOptionTables()
{
    static const SCommandOptions tables[] = {
        {"check", kCheckOptions},
        {"update", UpdateOptions()},
        {"ports", kPortsOptions},
        {"sim", kSimOptions},
        {"report", kReportOptions},
    };
    return tables;
}

}  // namespace vantix::cli
