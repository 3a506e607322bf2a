#include "cli/option_tables.h"

namespace vantix::cli {

namespace {

constexpr SOptionSpec kCheckOptions[] = {
    {"target", true, 't'}, {"port", true, 0, "target"}, {"admin", false}, {"key", true}, {"json", false},
    {"help", false, 'h'},
};

constexpr SOptionSpec kUpdateOptions[] = {
    {"com", true, 'c'},
    {"sim", false},
    {"baud", true, 'b'},
    {"target", true, 't'},
    {"port", true, 0, "target"},
    {"link-timeout", true},
    {"erase-timeout", true},
    {"admin", false},
    {"no-debug", false},
    {"key", true},
    {"preamble", true},
    {"repeat", true, 0, nullptr, true},
    {"report", true},
    {"watch", false},
    {"match", true},
    {"reset", true},
    {"presence", true},
    {"station", true},
    {"crc", true},
    {"stop-after-failures", true},
    {"serials", true},
    {"log-dir", true},
    {"station-id", true},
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

const SCommandOptions kTables[] = {
    {"check", kCheckOptions},
    {"update", kUpdateOptions},
    {"ports", kPortsOptions},
    {"sim", kSimOptions},
    {"report", kReportOptions},
};

}  // namespace

std::span<const SOptionSpec> CheckOptions() { return kCheckOptions; }
std::span<const SOptionSpec> UpdateOptions() { return kUpdateOptions; }
std::span<const SOptionSpec> PortsOptions() { return kPortsOptions; }
std::span<const SOptionSpec> SimOptions() { return kSimOptions; }
std::span<const SOptionSpec> ReportOptions() { return kReportOptions; }
std::span<const SCommandOptions> CommandOptionTables() { return kTables; }

}  // namespace vantix::cli
