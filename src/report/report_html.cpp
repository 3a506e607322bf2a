/*
 * Turns a finished report summary into one self-contained HTML page, with its styles inline and
 * its charts drawn as SVG, so that it opens without a network or a script. ReportSummaryHtml joins
 * the page from top to bottom: heading, tiles, three charts, then the tables. The chart functions
 * scale the summary's figures to pixels and hand finished markup to Svg, which frames it. Text
 * from records passes through HtmlEscape on its way in, while markup is joined unchanged, so a
 * caller must know which of the two a helper takes.
 */
#include "report/report_html.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/format_text.h"
#include "record/run_record.h"
#include "record/yield_text.h"
#include "report/report_text.h"

namespace vantix::report {

namespace {

constexpr const char* kPassColour = "#2e7d32";
constexpr const char* kFailColour = "#c62828";
constexpr const char* kBarColour = "#1565c0";
constexpr const char* kGridColour = "#d0d0d0";

// The charts' frame: a plot area inside margins for the axes' labels.
constexpr int kChartWidth = 1080;
constexpr int kChartHeight = 260;
constexpr int kLeft = 60, kRight = 60, kTop = 16, kBottom = 56;
constexpr int kPlotWidth = kChartWidth - kLeft - kRight;
constexpr int kPlotHeight = kChartHeight - kTop - kBottom;
// Enough bars to see a trend, few enough to read each.
constexpr int64_t kMaxYieldBars = 48;
// A target, not an exact limit: rounding the first bin's start down can add one bin and the
// slowest boards another, so up to 32 slots are drawn.
constexpr uint64_t kMaxHistogramBins = 30;
constexpr size_t kMaxReasonBars = 12;
constexpr size_t kReasonLabelColumns = 70;

std::string Svg(int width, int height, const std::string& label, const std::string& body)
{
    return FormatText("<svg width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" role=\"img\" aria-label=\"", width, height,
                      width, height) +
           HtmlEscape(label) + "\">\n" + body + "</svg>\n";
}

// `y` is the text's baseline, so callers add 4 to centre a label on a grid line. `text` is escaped
// here; `extra` goes into the tag unchanged and must begin with a space.
std::string Text(double x, double y, const std::string& text, const char* anchor = "middle", const char* extra = "")
{
    return FormatText("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"%s\"%s>", x, y, anchor, extra) + HtmlEscape(text) +
           "</text>\n";
}

std::string Line(double x1, double y1, double x2, double y2, const char* colour, const char* extra = "")
{
    return FormatText("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\"%s/>\n", x1, y1, x2, y2,
                      colour, extra);
}

// A bar with its figures as the tooltip (an SVG title, which needs no script).
std::string Bar(double x, double y, double width, double height, const char* colour, const std::string& tip)
{
    // A width under one pixel becomes 1, so that a small count beside a large one can still be
    // seen; a negative height, which SVG does not allow, becomes 0.
    return FormatText("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\"><title>", x, y,
                      std::max(width, 1.0), std::max(height, 0.0), colour) +
           HtmlEscape(tip) + "</title></rect>\n";
}

std::string Count(uint64_t n) { return std::to_string(n); }

// Multiplies before dividing to keep the tenths: 2 of 3 is 666 per thousand, "66.6%". A `whole` of
// 0 is never divided by and gives "-".
std::string Percent(uint64_t part, uint64_t whole)
{
    return record::YieldText(whole ? std::optional<uint64_t>(part * 1000 / whole) : std::nullopt);
}

std::string NoData(const std::string& label, const std::string& text)
{
    return Svg(kChartWidth, 60, label, Text(kChartWidth / 2.0, 34, text, "middle", " class=\"none\""));
}

std::string MinutesText(int64_t minutes)
{
    if (minutes % 1440 == 0) return std::to_string(minutes / 1440) + (minutes == 1440 ? " day" : " days");
    if (minutes % 60 == 0) return std::to_string(minutes / 60) + (minutes == 60 ? " hour" : " hours");
    return std::to_string(minutes) + " min";
}

// Groups the counts per minute into equal time slots and draws a bar for each slot that had
// boards. The list must be in ascending order: its two ends size the vector that the bucket
// numbers index.
std::string YieldChart(const SReportSummary& s)
{
    const std::string label = "Yield over time";
    if (s.yieldByMinute.empty()) return NoData(label, "no boards");
    const int64_t first = s.yieldByMinute.front().minute, last = s.yieldByMinute.back().minute;
    // The shortest bar width on this ladder that fits the span in few bars.
    static const int64_t kWidths[] = {1, 2, 5, 10, 15, 30, 60, 120, 180, 360, 720, 1440, 2880, 10080};
    int64_t width = 0;
    // Minutes 0 to 479 touch 48 slots of 10 minutes, so 10 is taken; minute 480 would make 49, and
    // the width becomes 15. Slots are counted, since a span that starts mid-slot can touch one
    // more.
    for (const int64_t w : kWidths) {
        if (last / w - first / w + 1 <= kMaxYieldBars) {
            width = w;
            break;
        }
    }
    // Past the ladder the width is a whole number of weeks: a span of 500000 minutes over 10080 *
    // 47 = 473760 gives 1, plus 1 is 2 weeks. The 47 leaves room for a span that starts mid-slot.
    if (!width) width = 10080 * ((last - first) / (10080 * (kMaxYieldBars - 1)) + 1);
    // C++ division rounds towards zero, so 1 is taken off for a negative remainder: minute -1 at
    // width 5 is in bucket -1, not 0. The loop below must use the same rule. Slots are counted
    // from minute 0, not from the first board, so they begin at round times.
    const int64_t firstBucket = first / width - (first % width < 0);
    const int64_t lastBucket = last / width - (last % width < 0);
    const int64_t buckets = lastBucket - firstBucket + 1;
    std::vector<std::pair<uint64_t, uint64_t>> yields(static_cast<size_t>(buckets));  // boards, passed
    for (const SMinuteYield& m : s.yieldByMinute) {
        const int64_t bucket = m.minute / width - (m.minute % width < 0);
        auto& y = yields[static_cast<size_t>(bucket - firstBucket)];
        y.first += m.boards;
        y.second += m.passed;
    }
    // The axis starts 10 points below the lowest yield, in tens, so that
    // the differences between 95 and 99 percent can be seen.
    uint64_t lowest = 1000;
    for (const auto& [boards, passed] : yields)
        if (boards) lowest = std::min(lowest, passed * 1000 / boards);
    // A lowest yield of 958 gives 9 * 10 - 10 = 80. The highest possible floor is 90, so the
    // divisor in yOf is never 0. With a floor of 80, 95 percent lies at 16 + 188 * 5 / 20 = 63.
    const int floor = std::max(0, static_cast<int>(lowest / 100) * 10 - 10);
    const auto yOf = [&](double percent) { return kTop + kPlotHeight * (100.0 - percent) / (100.0 - floor); };
    std::string body;
    for (int tick = floor; tick <= 100; tick += floor >= 80 ? 5 : 10) {
        body += Line(kLeft, yOf(tick), kLeft + kPlotWidth, yOf(tick), kGridColour);
        body += Text(kLeft - 6, yOf(tick) + 4, std::to_string(tick) + "%", "end");
    }
    const double slot = static_cast<double>(kPlotWidth) / static_cast<double>(buckets);
    // 48 slots get a label on every eighth; fewer than 12 are all labelled, so at most eleven
    // labels share the axis.
    const int64_t labelEvery = std::max<int64_t>(1, buckets / 6);
    std::string lastDate;
    for (int64_t i = 0; i < buckets; ++i) {
        const auto& [boards, passed] = yields[static_cast<size_t>(i)];
        const int64_t startMs = (firstBucket + i) * width * 60000;
        const double x = kLeft + slot * static_cast<double>(i);
        if (boards) {
            const double percent = static_cast<double>(passed * 1000 / boards) / 10.0;
            const std::string tip = UtcText(startMs, false) + " UTC, " + MinutesText(width) + ": " + Count(boards) +
                                    " boards, " + Count(passed) + " passed, yield " + Percent(passed, boards);
            body += Bar(x + slot * 0.1, yOf(percent), slot * 0.8, yOf(floor) - yOf(percent),
                        passed == boards ? kPassColour : kBarColour, tip);
        }
        if (i % labelEvery == 0) {
            // The time of day under each label, the date under the first and where it changes.
            const std::string when = UtcText(startMs, false);
            // Relies on UtcText giving a ten-character date, one separator and the time;
            // substr(11) throws on a text shorter than 11.
            const std::string date = when.substr(0, 10), time = when.substr(11);
            body += Line(x + slot / 2, kTop + kPlotHeight, x + slot / 2, kTop + kPlotHeight + 4, "#606060");
            // Slots of a day or more begin at midnight UTC, so for them the date stands alone.
            if (width < 1440) body += Text(x + slot / 2, kTop + kPlotHeight + 16, time);
            if (width >= 1440 || date != lastDate) body += Text(x + slot / 2, kTop + kPlotHeight + 30, date);
            lastDate = date;
        }
    }
    body += Line(kLeft, kTop + kPlotHeight, kLeft + kPlotWidth, kTop + kPlotHeight, "#606060");
    body += Text(kLeft + kPlotWidth / 2.0, kChartHeight - 6,
                 "boards that ended in each " + MinutesText(width) + " (UTC); green: all passed", "middle",
                 " class=\"axis\"");
    return Svg(kChartWidth, kChartHeight, label, body);
}

// Counts the boards that passed into bins of a round width, by update time. `updateTimes` holds
// pairs of milliseconds and number of boards and must start with the smallest time, which becomes
// `lo`.
std::string HistogramChart(const SReportSummary& s)
{
    const std::string label = "Update times of the boards that passed";
    const auto& times = s.updateTimes;
    if (times.empty()) return NoData(label, "no board passed");
    uint64_t count = 0;
    for (const auto& [ms, n] : times) count += n;
    // Bins up to the 99th percentile; the slowest percent in one last bin,
    // so that one stuck board does not squeeze every other into one bar.
    const uint64_t lo = times.front().first;
    const uint64_t hi = NearestRankPercentile(times, count, 99).value_or(lo);
    // A bin of 1, 2 or 5 times a power of ten milliseconds.
    const uint64_t need = (hi - lo) / kMaxHistogramBins + 1;
    // With `lo` 4250 and `hi` 9100, `need` is 4850 / 30 + 1 = 162 ms; 100 is too narrow, so the
    // bin is 200. The + 1 keeps the width above 0 when all times are equal. If no round width fits
    // before the scale could overflow, `need` itself is used.
    uint64_t binMs = need;
    for (uint64_t scale = 1;; scale *= 10) {
        const uint64_t fits = need <= scale ? scale : need <= 2 * scale ? 2 * scale : need <= 5 * scale ? 5 * scale : 0;
        if (fits) {
            binMs = fits;
            break;
        }
        if (scale > UINT64_MAX / 100) break;
    }
    // Starting on a multiple of the bin width keeps the labels round: 4250 becomes 4200, and up to
    // 9100 that makes 4900 / 200 + 1 = 25 bins.
    const uint64_t start = lo / binMs * binMs;
    const uint64_t bins = (hi - start) / binMs + 1;
    std::vector<uint64_t> counts(static_cast<size_t>(bins), 0);
    uint64_t beyond = 0;
    for (const auto& [ms, n] : times) {
        // A time above the 99th percentile still counts in that percentile's own bin if it falls
        // there; in the example, times from 9200 on go to `beyond`.
        const uint64_t bin = (ms - start) / binMs;
        if (bin >= bins) beyond += n;
        else counts[static_cast<size_t>(bin)] += n;
    }
    const size_t slots = static_cast<size_t>(bins) + (beyond ? 1 : 0);
    uint64_t tallest = beyond;
    for (const uint64_t c : counts) tallest = std::max(tallest, c);
    // The count axis in four steps of 1, 2 or 5 times a power of ten.
    uint64_t step = 1;
    // For a tallest bar of 37 the step climbs through 1, 2 and 5 to 10 and stops, as 4 * 10 covers
    // 37. The axis is then rounded up to a whole step, 40, so that the top grid line is the plot's
    // top edge.
    for (uint64_t scale = 1; step * 4 < tallest && scale <= UINT64_MAX / 100; scale *= 10)
        for (const uint64_t m : {1, 2, 5})
            if (step * 4 < tallest) step = scale * m;
    tallest = (tallest + step - 1) / step * step;
    const double slot = static_cast<double>(kPlotWidth) / static_cast<double>(slots);
    const auto yOf = [&](uint64_t n) {
        return kTop + kPlotHeight - kPlotHeight * static_cast<double>(n) / static_cast<double>(tallest);
    };
    std::string body;
    for (uint64_t n = 0; n <= tallest; n += step) {
        body += Line(kLeft, yOf(n), kLeft + kPlotWidth, yOf(n), kGridColour);
        body += Text(kLeft - 6, yOf(n) + 4, Count(n), "end");
    }
    const auto seconds = [](uint64_t ms) { return SecondsText(ms); };
    const size_t labelEvery = std::max<size_t>(1, slots / 8);
    for (size_t i = 0; i < slots; ++i) {
        // The slot after the regular bins exists only when `beyond` is not 0. `counts` has no
        // entry for it, so this test must come first.
        const bool last = i == static_cast<size_t>(bins);
        const uint64_t n = last ? beyond : counts[i];
        const uint64_t from = start + i * binMs;
        const double x = kLeft + slot * static_cast<double>(i);
        const std::string range = last ? seconds(from) + " or more" : seconds(from) + " to " + seconds(from + binMs);
        if (n)
            body += Bar(x + slot * 0.05, yOf(n), slot * 0.9, yOf(0) - yOf(n), kBarColour,
                        range + ": " + Count(n) + " boards");
        if (i % labelEvery == 0 || last)
            body += Text(x + slot / 2, kTop + kPlotHeight + 18, last ? "more" : seconds(from));
    }
    // The median and the 95th percentile as marks on the time axis.
    const auto xOf = [&](uint64_t ms) {
        // With bins of 200 from 4200, a median of 6300 lies 2100 / 200 = 10.5 slots along, inside
        // its bar. The subtraction is unsigned, so a mark must not lie before `start`; the limit
        // keeps it from passing the right edge.
        const double at =
            std::min(static_cast<double>(ms - start) / static_cast<double>(binMs), static_cast<double>(slots));
        return kLeft + slot * at;
    };
    const std::pair<const char*, std::optional<uint64_t>> marks[] = {{"median", s.total.medianMs},
                                                                     {"p95", s.total.p95Ms}};
    for (const auto& [name, ms] : marks) {
        if (!ms) continue;
        body += Line(xOf(*ms), kTop, xOf(*ms), kTop + kPlotHeight, "#000000", " stroke-dasharray=\"4 3\"");
        // Written on the side with room for it.
        const bool right = xOf(*ms) < kLeft + kPlotWidth * 0.8;
        // The p95 text stands 14 pixels lower, so that the two texts stay apart when the marks are
        // close.
        body += Text(xOf(*ms) + (right ? 4 : -4), kTop + 12 + (name[0] == 'p' ? 14 : 0),
                     std::string(name) + " " + seconds(*ms), right ? "start" : "end");
    }
    body += Line(kLeft, kTop + kPlotHeight, kLeft + kPlotWidth, kTop + kPlotHeight, "#606060");
    body += Text(kLeft + kPlotWidth / 2.0, kChartHeight - 6,
                 "update time (bins of " + seconds(binMs) + "); boards that passed", "middle", " class=\"axis\"");
    return Svg(kChartWidth, kChartHeight, label, body);
}

// Draws horizontal bars in the order the summary lists the reasons; nothing is sorted here, so
// that order decides which twelve are shown by name.
std::string ReasonChart(const SReportSummary& s)
{
    const std::string label = "Failed boards by reason";
    const auto& reasons = s.total.failures;
    if (reasons.empty()) return NoData(label, "no board failed");
    std::vector<SReasonCount> shown(reasons.begin(), reasons.begin() + std::min(reasons.size(), kMaxReasonBars));
    // Of 15 reasons, the last three are summed into a thirteenth row, "(3 other reasons)", so that
    // the rows still add up to the whole list.
    if (reasons.size() > kMaxReasonBars) {
        uint64_t rest = 0;
        for (size_t i = kMaxReasonBars; i < reasons.size(); ++i) rest += reasons[i].count;
        shown.push_back({"(" + std::to_string(reasons.size() - kMaxReasonBars) + " other reasons)", rest});
    }
    constexpr int kRow = 24, kLabelWidth = 500, kCountWidth = 70;
    const int height = kTop + static_cast<int>(shown.size()) * kRow + 10;
    const double barSpace = kChartWidth - kLabelWidth - kCountWidth - kRight;
    // Starts at 1 so that the bar width below is never divided by 0.
    uint64_t most = 1;
    for (const SReasonCount& r : shown) most = std::max(most, r.count);
    std::string body;
    for (size_t i = 0; i < shown.size(); ++i) {
        const double y = kTop + static_cast<double>(i) * kRow;
        std::string text = record::VisibleText(shown[i].reason);
        // Long reasons (a system's text) are cut in the chart; the tooltip
        // and the table below have them whole.
        if (text.size() > kReasonLabelColumns) {
            // Steps back over UTF-8 continuation bytes (10xxxxxx) so that no character is split:
            // where byte 70 is the second half of a two-byte letter, the cut moves to 69 and drops
            // the letter whole.
            size_t cut = kReasonLabelColumns;
            while (cut > 0 && (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80) --cut;
            text = text.substr(0, cut) + "\u2026";
        }
        body += Text(kLabelWidth - 8, y + 16, text, "end");
        const double width = barSpace * static_cast<double>(shown[i].count) / static_cast<double>(most);
        body += Bar(kLabelWidth, y + 4, width, kRow - 8, kFailColour, shown[i].reason + ": " + Count(shown[i].count));
        body += Text(kLabelWidth + width + 6, y + 16,
                     Count(shown[i].count) + " (" + Percent(shown[i].count, s.total.failed) + ")", "start");
    }
    return Svg(kChartWidth, height, label, body);
}

// The cells must keep the order of the heading row in ReportSummaryHtml, after its name column; a
// new figure goes into both.
std::string GroupCells(const SGroupSummary& g)
{
    std::string cells;
    for (const std::string& cell : {Count(g.boards), Count(g.passed), Count(g.failed), Count(g.stopped),
                                    record::YieldText(g.yieldPermille), SecondsText(g.medianMs), SecondsText(g.p95Ms),
                                    Count(g.portFailed), Count(g.refused)})
        cells += "<td>" + HtmlEscape(cell) + "</td>";
    return cells;
}

// `of` is what the shares are taken from, and it differs by table: failed boards, failed ports or
// refused images.
std::string ReasonTable(const std::vector<SReasonCount>& reasons, uint64_t of)
{
    std::string out =
        "<table class=\"reasons\"><tr><th>records</th><th>share</th><th class=\"text\">reason</th></tr>\n";
    for (const SReasonCount& r : reasons)
        out += "<tr><td>" + Count(r.count) + "</td><td>" + HtmlEscape(Percent(r.count, of)) +
               "</td><td class=\"text\">" + HtmlEscape(r.reason) + "</td></tr>\n";
    return out + "</table>\n";
}

std::string Tile(const std::string& name, const std::string& value, const char* colour = nullptr)
{
    std::string style = colour ? std::string(" style=\"color:") + colour + "\"" : "";
    return "<div class=\"tile\"><div class=\"value\"" + style + ">" + HtmlEscape(value) + "</div><div class=\"name\">" +
           HtmlEscape(name) + "</div></div>\n";
}

// The markup functions spell these class names out, so a renamed class must change there too. The
// grid's eight columns are for the eight tiles.
const char* kStyle =
    "body{font-family:sans-serif;margin:24px;color:#202020;background:#ffffff;max-width:1100px}"
    "h1{font-size:26px;margin:0 0 4px 0}h2{font-size:19px;margin:28px 0 8px 0}"
    "p.sub{color:#505050;margin:0 0 16px 0}"
    ".tiles{display:grid;grid-template-columns:repeat(8,1fr);gap:8px}"
    ".tile{border:1px solid #d0d0d0;border-radius:6px;padding:8px 12px}"
    ".value{font-size:22px;font-weight:bold}.name{font-size:13px;color:#505050}"
    "svg{display:block;margin:4px 0}svg text{font-size:12px;fill:#303030}svg text.axis{fill:#505050}"
    "svg text.none{font-size:15px;fill:#707070}"
    "table{border-collapse:collapse;font-size:14px}td,th{border:1px solid #d0d0d0;padding:3px 8px;text-align:right}"
    "th{background:#f0f0f0}td.name,td.text,th.name,th.text{text-align:left}tr.station td{font-weight:bold}"
    "td.port{padding-left:24px}p.note{color:#505050;font-size:13px}";

}  // namespace

// Works in one pass, so the ampersand of an entity just written is not escaped again. Both quotes
// are replaced too, which makes the result fit for attribute values such as Svg's label. Bytes of
// longer UTF-8 characters match no case and pass unchanged.
std::string HtmlEscape(std::string_view text)
{
    const std::string visible = record::VisibleText(text);
    std::string out;
    out.reserve(visible.size());
    for (const char c : visible) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string ReportSummaryHtml(const SReportSummary& s)
{
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        // Nothing may be fetched or run: the page is the whole of it.
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
        "<title>vantix report</title>\n<style>";
    out += kStyle;
    out += "</style>\n</head>\n<body>\n<h1>vantix report</h1>\n<p class=\"sub\">";
    std::string files;
    // A single file gets no count of its own, since it would repeat the total. The names are
    // joined raw here and escaped together below; escaping them twice would show entities on the
    // page.
    for (const SFileRecords& f : s.files) {
        files += (files.empty() ? "" : ", ") + (f.name == "-" ? std::string("standard input") : f.name);
        if (s.files.size() > 1) files += " (" + Count(f.records) + ")";
    }
    out += HtmlEscape(Count(s.records) + (s.records == 1 ? " record" : " records") + " from " + files);
    if (s.firstEndedMs && s.lastEndedMs)
        out +=
            "<br>" + HtmlEscape("ended from " + UtcText(*s.firstEndedMs) + " to " + UtcText(*s.lastEndedMs) + " UTC");
    out += "</p>\n";
    if (s.records == 0) out += "<p><strong>No records.</strong></p>\n";

    const SGroupSummary& t = s.total;
    out += "<div class=\"tiles\">\n" + Tile("boards", Count(t.boards)) + Tile("passed", Count(t.passed), kPassColour) +
           Tile("failed (" + Count(t.stopped) + " stopped)", Count(t.failed), t.failed ? kFailColour : nullptr) +
           Tile("yield", record::YieldText(t.yieldPermille)) + Tile("median update", SecondsText(t.medianMs)) +
           Tile("95th percentile", SecondsText(t.p95Ms)) + Tile("port failed (no board)", Count(t.portFailed)) +
           Tile("refused (no board)", Count(t.refused)) + "</div>\n";

    out += "<h2>Yield over time</h2>\n" + YieldChart(s);
    out += "<h2>Update times</h2>\n" + HistogramChart(s);
    out += "<h2>Failed boards by reason</h2>\n" + ReasonChart(s);

    out += "<h2>Stations and ports</h2>\n<table>\n<tr><th class=\"name\">station / port</th><th>boards</th>"
           "<th>passed</th><th>failed</th><th>stopped</th><th>yield</th><th>median</th><th>p95</th>"
           "<th>port failed</th><th>refused</th></tr>\n";
    out += "<tr class=\"station\"><td class=\"name\">all</td>" + GroupCells(t) + "</tr>\n";
    for (const SStationSummary& station : s.stations) {
        // kUnknownStation goes in without HtmlEscape, so it must be valid HTML text by itself. A
        // station's ports follow directly below its row.
        out += "<tr class=\"station\"><td class=\"name\">" +
               (station.station.empty() ? std::string(kUnknownStation) : HtmlEscape(station.station)) + "</td>" +
               GroupCells(station.counts) + "</tr>\n";
        for (const SPortSummary& port : station.ports)
            out +=
                "<tr><td class=\"name port\">" + HtmlEscape(port.port) + "</td>" + GroupCells(port.counts) + "</tr>\n";
    }
    out += "</table>\n";

    // Unlike the chart of the same heading, this table lists all reasons at full length. Its
    // shares are of the failed boards, stopped ones included.
    if (!t.failures.empty()) out += "<h2>Failed boards by reason</h2>\n" + ReasonTable(t.failures, t.failed);
    if (t.portFailed)
        out += "<h2>Ports that failed (no board)</h2>\n" + ReasonTable(s.portFailureReasons, t.portFailed);
    if (t.refused) out += "<h2>Refused images (no board)</h2>\n" + ReasonTable(s.refusalReasons, t.refused);

    // This note explains the counting rules to the reader, so it must change together with them.
    out += "<p class=\"note\">A board is a record that succeeded, failed or stopped; failed counts stopped too. "
           "A port that failed and a refused image are no boards and are counted apart. Yield: passed of boards, "
           "rounded down. Median and 95th percentile: nearest rank, of the update times of the boards that passed. "
           "Reasons are grouped without their packet and board numbers. Made by vantix ";
    out += HtmlEscape(record::ProgramVersion());
    out += ".</p>\n</body>\n</html>\n";
    return out;
}

}  // namespace vantix::report
