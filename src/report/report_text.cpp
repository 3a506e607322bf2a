/*
 * Turns a finished report summary into text for a terminal or into one line of JSON. It does no
 * statistics: counts, yield and times arrive ready in the summary, and only layout and wording are
 * decided here. The text path passes names and reasons through VisibleText and measures cells in
 * columns. The JSON path hands the same strings unchanged to CJsonObject and writes null for a
 * missing figure. Both walk total, stations and ports in the order the summary holds them.
 */
#include "report/report_text.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "record/json_text.h"
#include "record/run_record.h"
#include "record/yield_text.h"

namespace vantix::report {

namespace {

// Code points, which is what a terminal gives a column each (near enough
// for names of stations and ports).
size_t Columns(std::string_view text)
{
    // Counts the bytes that start a UTF-8 character and skips continuation bytes, whose top bits
    // are 10. "é" is C3 A9: C3 counts, A9 does not, so it takes one column.
    size_t columns = 0;
    for (const char c : text)
        if ((static_cast<uint8_t>(c) & 0xC0) != 0x80) ++columns;
    return columns;
}

std::string Padded(std::string_view text, size_t width, bool right)
{
    // Text wider than the width comes back whole, never cut. The comparison comes before the
    // subtraction because the sizes are unsigned and would wrap to a huge pad.
    const size_t columns = Columns(text);
    const std::string pad(width > columns ? width - columns : 0, ' ');
    return right ? pad + std::string(text) : std::string(text) + pad;
}

std::string StationName(const std::string& station)
{
    return station.empty() ? kUnknownStation : record::VisibleText(station);
}

// By command-line custom "-" names standard input. Only the text report spells it out; the JSON
// keeps the name as given.
std::string FileName(const std::string& name) { return name == "-" ? "standard input" : record::VisibleText(name); }

void AppendReasons(std::string& out, const std::vector<SReasonCount>& reasons, const char* indent)
{
    // Counts are right-aligned to the widest in this one list: 120 and 7 print as "120" and "  7".
    // Each list is measured on its own.
    size_t width = 1;
    for (const SReasonCount& r : reasons) width = std::max(width, std::to_string(r.count).size());
    for (const SReasonCount& r : reasons)
        out += indent + Padded(std::to_string(r.count), width, true) + "  " + record::VisibleText(r.reason) + "\n";
}

// Total, station and port objects share these members, so a new one added here reaches all three.
// The failure reasons are not among them; each caller adds those afterwards.
void AddGroupMembers(record::CJsonObject& json, const SGroupSummary& g)
{
    json.Add("boards", g.boards).Add("passed", g.passed).Add("failed", g.failed).Add("stopped", g.stopped);
    json.Add("port_failed", g.portFailed).Add("refused", g.refused);
    // The yield is in tenths of a percent, so 987 becomes 98.7 and 1000 becomes 100.0. Integer
    // division keeps floating-point rounding out, and Raw writes it as a number, not a string.
    if (g.yieldPermille)
        json.Raw("yield_percent", std::to_string(*g.yieldPermille / 10) + "." + std::to_string(*g.yieldPermille % 10));
    else json.AddNull("yield_percent");
    if (g.medianMs) json.Add("median_ms", *g.medianMs);
    else json.AddNull("median_ms");
    if (g.p95Ms) json.Add("p95_ms", *g.p95Ms);
    else json.AddNull("p95_ms");
}

std::string ReasonsJson(const std::vector<SReasonCount>& reasons)
{
    std::string out = "[";
    for (const SReasonCount& r : reasons) {
        // Anything beyond the opening bracket means an element is already there, so a comma is
        // due. An empty list ends as "[]".
        if (out.size() > 1) out += ", ";
        out += record::CJsonObject().Add("reason", r.reason).Add("count", r.count).Text();
    }
    return out + "]";
}

}  // namespace

std::string SecondsText(const std::optional<uint64_t>& ms)
{
    if (!ms) return "-";
    char text[32];
    // 5007 ms gives 5 and 7, and %03u keeps the zeros: "5.007 s". The largest 64-bit value needs
    // 23 characters and the closing zero, which fits the buffer.
    std::snprintf(text, sizeof text, "%llu.%03u s", static_cast<unsigned long long>(*ms / 1000),
                  static_cast<unsigned>(*ms % 1000));
    return text;
}

std::string UtcText(int64_t ms, bool withSeconds)
{
    // The record's own form, read as people write it.
    std::string text =
        record::IsoTimeText(record::RecordTime(std::chrono::milliseconds(ms))).substr(0, withSeconds ? 19 : 16);
    // Position 10 holds the "T" between date and time. The cuts at 19 and 16 characters likewise
    // count on a four-digit year.
    text[10] = ' ';
    return text;
}

std::string ReportSummaryText(const SReportSummary& s)
{
    std::string files;
    // Up to five files are named; from six on only their number is shown, which keeps the first
    // line short.
    if (s.files.size() <= 5) {
        for (const SFileRecords& f : s.files) files += (files.empty() ? "" : ", ") + FileName(f.name);
    } else {
        files = std::to_string(s.files.size()) + " files";
    }
    if (s.records == 0) return "no records in " + files + "\n";

    std::string out = std::to_string(s.records) + (s.records == 1 ? " record in " : " records in ") + files + "\n";
    if (s.firstEndedMs && s.lastEndedMs)
        out += "ended from " + UtcText(*s.firstEndedMs) + " to " + UtcText(*s.lastEndedMs) + " UTC\n";
    out += "\n";

    // The table: in all, each station, each of its ports.
    std::vector<std::vector<std::string>> rows;
    // The header fixes the number of columns: the widths below are sized from this row, so every
    // other row needs the same ten cells in the same order.
    rows.push_back({"", "boards", "passed", "failed", "stopped", "yield", "median", "p95", "port failed", "refused"});
    const auto row = [&](std::string name, const SGroupSummary& g) {
        rows.push_back({std::move(name), std::to_string(g.boards), std::to_string(g.passed), std::to_string(g.failed),
                        std::to_string(g.stopped), record::YieldText(g.yieldPermille), SecondsText(g.medianMs),
                        SecondsText(g.p95Ms), std::to_string(g.portFailed), std::to_string(g.refused)});
    };
    row("all", s.total);
    // Ports over all stations; it decides below whether the reasons are broken down by port.
    size_t portCount = 0;
    for (const SStationSummary& station : s.stations) {
        row(StationName(station.station), station.counts);
        for (const SPortSummary& port : station.ports) row("  " + record::VisibleText(port.port), port.counts);
        portCount += station.ports.size();
    }
    // All rows are built before one is printed, since a column's width depends on its longest cell
    // anywhere in the table.
    std::vector<size_t> widths(rows.front().size(), 0);
    for (const auto& r : rows)
        for (size_t i = 0; i < r.size(); ++i) widths[i] = std::max(widths[i], Columns(r[i]));
    for (const auto& r : rows) {
        std::string line;
        // The name column is left-aligned, the figures right-aligned, with two spaces between
        // columns.
        for (size_t i = 0; i < r.size(); ++i) line += (i ? "  " : "") + Padded(r[i], widths[i], i > 0);
        out += line + "\n";
    }

    out += "\nFailed boards by reason";
    if (s.total.failures.empty()) {
        out += ": none\n";
    } else {
        out += ":\n";
        // With a single port the breakdown would only repeat the total, so the "all" heading and
        // the lists per port appear from two ports on.
        if (portCount > 1) out += "  all\n";
        AppendReasons(out, s.total.failures, "    ");
        for (const SStationSummary& station : s.stations) {
            if (portCount <= 1) break;
            for (const SPortSummary& port : station.ports) {
                // A port without failures gets no heading.
                if (port.counts.failures.empty()) continue;
                out += "  " + StationName(station.station) + ", " + record::VisibleText(port.port) + "\n";
                AppendReasons(out, port.counts.failures, "    ");
            }
        }
    }

    out += "\nNot boards, counted apart";
    if (s.total.portFailed + s.total.refused == 0) {
        out += ": none\n";
    } else {
        out += ":\n";
        if (s.total.portFailed) {
            out += "  port failed: " + std::to_string(s.total.portFailed) + "\n";
            // These reasons are kept for the whole report only; the split by port shows just in
            // the table's counts.
            AppendReasons(out, s.portFailureReasons, "    ");
        }
        if (s.total.refused) {
            out += "  refused: " + std::to_string(s.total.refused) + "\n";
            AppendReasons(out, s.refusalReasons, "    ");
        }
    }
    // This legend restates rules applied where the summary is computed, so a change to them there
    // needs a change here.
    out +=
        "\nA board is a record that succeeded, failed or stopped; failed counts stopped too.\n"
        "A port that failed and a refused image are no boards. Yield: passed of boards,\n"
        "rounded down. Median and p95: nearest rank, of the update times of the boards\n"
        "that passed. Reasons without their packet and board numbers.\n";
    return out;
}

std::string ReportSummaryJson(const SReportSummary& s)
{
    record::CJsonObject json;
    json.Add("program", "vantix").Add("version", record::ProgramVersion());
    std::string files = "[";
    for (const SFileRecords& f : s.files) {
        if (files.size() > 1) files += ", ";
        files += record::CJsonObject().Add("file", f.name).Add("records", f.records).Text();
    }
    json.Raw("files", files + "]");
    json.Add("records", s.records);
    // Keeps the key with null when there is no time, so a reader finds the same members in every
    // report. The ISO text is written uncut, unlike in UtcText.
    const auto isoOrNull = [&](const char* key, const std::optional<int64_t>& ms) {
        if (ms) json.Add(key, record::IsoTimeText(record::RecordTime(std::chrono::milliseconds(*ms))));
        else json.AddNull(key);
    };
    isoOrNull("first_ended", s.firstEndedMs);
    isoOrNull("last_ended", s.lastEndedMs);

    record::CJsonObject total;
    AddGroupMembers(total, s.total);
    total.Raw("failures", ReasonsJson(s.total.failures));
    json.Raw("total", total.Text());

    std::string stations = "[";
    for (const SStationSummary& station : s.stations) {
        if (stations.size() > 1) stations += ", ";
        record::CJsonObject one;
        // Null rather than the "(unknown)" of the text report, so that a program cannot take the
        // placeholder for a station's name.
        if (station.station.empty()) one.AddNull("station");
        else one.Add("station", station.station);
        AddGroupMembers(one, station.counts);
        one.Raw("failures", ReasonsJson(station.counts.failures));
        std::string ports = "[";
        for (const SPortSummary& port : station.ports) {
            if (ports.size() > 1) ports += ", ";
            record::CJsonObject p;
            p.Add("port", port.port);
            AddGroupMembers(p, port.counts);
            p.Raw("failures", ReasonsJson(port.counts.failures));
            ports += p.Text();
        }
        one.Raw("ports", ports + "]");
        stations += one.Text();
    }
    json.Raw("stations", stations + "]");
    // At the top level "port_failed" and "refused" are objects with a count and reasons, while
    // inside total, stations and ports the same keys hold plain numbers.
    json.Raw("port_failed", record::CJsonObject()
                                .Add("records", s.total.portFailed)
                                .Raw("reasons", ReasonsJson(s.portFailureReasons))
                                .Text());
    json.Raw("refused",
             record::CJsonObject()
                 .Add("records", s.total.refused)
                 .Raw("reasons", ReasonsJson(s.refusalReasons))
                 .Text());
    return json.Text();
}

}  // namespace vantix::report
