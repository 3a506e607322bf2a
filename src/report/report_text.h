#pragma once
// A report's summary as the operator reads it, as one JSON object for
// programs (docs/report.md), and the text of records made safe to show.

#include <cstdint>
#include <string>
#include <string_view>

#include "record/json_text.h"  // VisibleText
#include "report/report_summary.h"

namespace vantix::report {

// Where the records do not name their station.
constexpr const char* kUnknownStation = "(unknown)";

// "8.214 s", "-" without a time.
std::string SecondsText(const std::optional<uint64_t>& ms);
// "2026-12-16 13:40:01" (UTC) of milliseconds since 1970; "2026-12-16 13:40"
// without the seconds.
std::string UtcText(int64_t ms, bool withSeconds = true);

// The tables: per station and port and in all; the failures by reason; the
// records that are no boards; what the figures mean.
std::string ReportSummaryText(const SReportSummary& summary);
// One line of JSON, without its end.
std::string ReportSummaryJson(const SReportSummary& summary);

}  // namespace vantix::report
