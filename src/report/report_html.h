#pragma once
// A report's summary as one HTML page that stands alone: the tables, and
// charts of the yield over time, the update times and the failures by
// reason, drawn as inline SVG. No script, no font, no style sheet or
// picture from anywhere else; its policy forbids the browser to fetch
// anything, so the page shows the same on a machine without a network.

#include <string>
#include <string_view>

#include "report/report_summary.h"

namespace vantix::report {

// Text for a page: & < > " ' as references, and control characters shown
// (VisibleText), so that a record's text can never become markup.
std::string HtmlEscape(std::string_view text);

std::string ReportSummaryHtml(const SReportSummary& summary);

}  // namespace vantix::report
