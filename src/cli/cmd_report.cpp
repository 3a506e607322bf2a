// vantix report: the summary of station reports, as text, JSON or a page.

#include <cstdio>
#include <string>

#include "cli/args.h"
#include "cli/commands.h"
#include "cli/option_tables.h"
#include "cli/stream_status.h"
#include "report/report_files.h"
#include "report/report_html.h"
#include "report/report_summary.h"
#include "report/report_text.h"
#include "station/file_identity.h"

namespace vantix::cli {

using namespace station;

namespace {

void PrintReportUsage(std::FILE* to)
{
    std::fprintf(to,
                 "usage: vantix report [--json] [--html OUT] FILE...\n"
                 "\n"
                 "Sums up the records of the reports stations write (JSON Lines, one\n"
                 "record a board): per station, per port of each station and in\n"
                 "all, the boards, how many passed and failed, the yield, the median and\n"
                 "95th-percentile update time, and the failed boards by reason. FILE '-'\n"
                 "is standard input. Records of earlier versions count too: without a\n"
                 "station they are under '(unknown)', and their update time is their end\n"
                 "less their start.\n"
                 "\n"
                 "What counts:\n"
                 "  A board is a record that succeeded, failed or stopped. A stopped board\n"
                 "  counts as failed (it may hold a partial image) and is also told apart.\n"
                 "  A port that failed ('port failed': no board was there) and a refused\n"
                 "  image or target ('refused': nothing was sent) are no boards: they are\n"
                 "  counted apart, with their reasons.\n"
                 "  Yield: passed of boards, in percent, rounded down to a tenth.\n"
                 "  Median and p95: by nearest rank (the smallest time that at least half,\n"
                 "  or 95 percent, of the times do not exceed), over the update times of\n"
                 "  the boards that passed.\n"
                 "  Reasons are grouped without their packet and board numbers: 'data packet\n"
                 "  2: code 04, a wrong value' counts as 'data packet N: code 04, a wrong\n"
                 "  value'.\n"
                 "\n"
                 "Options:\n"
                 "  --json      print the summary as one JSON object (docs/report.md)\n"
                 "  --html OUT  also write the summary with its charts as one HTML page to\n"
                 "              OUT: inline SVG, no script, nothing fetched from anywhere\n"
                 "  -h, --help  show this help\n"
                 "\n"
                 "A line that is no record (not JSON, not a vantix record, a member missing\n"
                 "or of the wrong kind, a time outside 1970 to 2262-04-11, a line past 1 MiB)\n"
                 "is told as FILE:LINE: why on standard error as soon as it is read, and no\n"
                 "summary is printed: a summary without it would be wrong. Blank lines are\n"
                 "passed over. A file without records gives 'no records'.\n"
                 "\n"
                 "Exit status: 0 the summary was printed ('no records' included), 1 the page\n"
                 "could not be written, 2 usage error, 3 a FILE could not be read or holds\n"
                 "a line that is no record, 5 the summary could not be written in full.\n");
}

int UsageError(const std::string& message) { return UsageErrorLine("vantix report", message); }

std::string Shown(const std::string& file) { return file == "-" ? "standard input" : record::VisibleText(file); }

}  // namespace

int RunReport(int argc, char** argv)
{
    const CArgs args(argc, argv, ReportOptions());
    if (args.UnknownOption()) return UnknownNameError("vantix report", args.Error());
    if (!args.Error().empty()) return UsageError(args.Error());
    if (args.Has("help")) {
        PrintReportUsage(stdout);
        return FinishOutput("vantix report", kExitOk);
    }
    const std::vector<std::string>& files = args.Positionals();
    if (files.empty()) return UsageError("no report FILE given");
    size_t standardInputs = 0;
    for (const std::string& file : files) standardInputs += file == "-";
    if (standardInputs > 1) return UsageError("standard input ('-') can be read only once");
    const std::optional<std::string> page = args.Value("html");
    if (args.Has("html") && (!page || page->empty() || *page == "-"))
        return UsageError("--html needs the name of the page's file");
    // The page must not take the place of the records it sums up.
    if (page)
        for (const std::string& file : files)
            if (file != "-" && SameFile(*page, file))
                return UsageError("the page " + Shown(*page) + " is the report " + Shown(file));

    report::CReportReader reader;
    // Told as they are met: a report may never end (a pipe, a device).
    reader.TellErrors([](const report::SLineError& e) {
        std::fprintf(stderr, "%s:%llu: %s\n", Shown(e.file).c_str(), static_cast<unsigned long long>(e.line),
                     record::VisibleText(e.why).c_str());
    });
    bool allRead = true;
    for (const std::string& file : files) {
        std::string error;
        if (!reader.ReadFile(file, &error)) {
            std::fprintf(stderr, "vantix report: cannot read %s: %s\n", Shown(file).c_str(), error.c_str());
            allRead = false;
        }
    }
    if (reader.ErrorCount() > reader.Errors().size())
        std::fprintf(stderr, "... and %llu more lines that are no records\n",
                     static_cast<unsigned long long>(reader.ErrorCount() - reader.Errors().size()));
    if (reader.ErrorCount())
        std::fprintf(stderr, "vantix report: %llu %s no record: no summary\n",
                     static_cast<unsigned long long>(reader.ErrorCount()),
                     reader.ErrorCount() == 1 ? "line is" : "lines are");
    if (!allRead || reader.ErrorCount()) return FinishOutput("vantix report", kExitRefused);

    const report::SReportSummary summary = reader.Summary();
    const std::string text =
        args.Has("json") ? report::ReportSummaryJson(summary) + "\n" : report::ReportSummaryText(summary);
    std::fwrite(text.data(), 1, text.size(), stdout);
    int exitCode = kExitOk;
    if (page) {
        std::string error;
        if (!report::WriteWholeFile(*page, report::ReportSummaryHtml(summary), &error)) {
            std::fprintf(stderr, "vantix report: cannot write the page %s: %s\n", Shown(*page).c_str(), error.c_str());
            exitCode = kExitRunFailed;
        }
    }
    return FinishOutput("vantix report", exitCode);
}

}  // namespace vantix::cli
