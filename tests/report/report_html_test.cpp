// Records are outside input: whatever a station's name, a port or a reason
// holds is shown as text, on the page, in JSON and on a terminal, and the
// page fetches and runs nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record/flat_json.h"
#include "record/run_record.h"
#include "report/report_html.h"
#include "report/report_summary.h"
#include "report/report_text.h"

namespace vantix::report {
namespace {

using std::chrono::milliseconds;

const char kHostileStation[] = "line <script>alert(\"s\")</script> & 'x'";
const char kHostilePort[] = "<img src=x onerror=alert(1)>";
const char kHostileReason[] = "</text></svg><script src=\"http://example.invalid/x.js\"></script> \x1b[2J";
// Reads "board passed" where it is shown raw.
const char kBackwardsReason[] = "board \xE2\x80\xAE" "deliaf";

std::string Line(const char* result, const std::string& station, const std::string& port, const std::string& reason,
                 int64_t minute, uint32_t updateMs)
{
    record::SRunRecord r;
    r.station = station;
    r.port = port;
    r.result = result;
    r.reason = reason;
    r.started = std::chrono::system_clock::time_point(milliseconds(1797228000000)) + std::chrono::minutes(minute);
    r.ended = r.started + milliseconds(updateMs);
    return record::RunRecordJson(r) + "\n";
}

SReportSummary HostileSummary()
{
    std::string text;
    for (int i = 0; i < 40; ++i) text += Line("succeeded", kHostileStation, kHostilePort, "", i * 7, 8000 + 37 * i);
    text += Line("failed", kHostileStation, kHostilePort, kHostileReason, 100, 500);
    text += Line("port failed", kHostileStation, "COM1", std::string("gone <b>") + kHostileReason, 120, 0);
    text += Line("refused", "station\ttab", "COM2", "refused & <i>why</i>", 130, 0);
    text += Line("failed", "line 2", "COM3", kBackwardsReason, 140, 500);
    CReportReader reader;
    reader.ReadText(text, "<file>.jsonl");
    EXPECT_EQ(reader.ErrorCount(), 0u);
    return reader.Summary();
}

TEST(ReportHtml, EscapesEveryTextOfARecord)
{
    const std::pair<const char*, const char*> cases[] = {
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"a & \"b\" 'c'", "a &amp; &quot;b&quot; &#39;c&#39;"},
        {"&amp;", "&amp;amp;"},
        // A terminal's escape and the like are shown, not passed on.
        {"red \x1b[31m, bell \x07, C1 \xC2\x9B", "red \\u001b[31m, bell \\u0007, C1 \\u009b"},
        {"caf\xC3\xA9 \xE2\x9C\x93", "caf\xC3\xA9 \xE2\x9C\x93"},
        // The bidirectional controls, which would turn a reason around.
        {"abc\xE2\x80\xAE" "fed", "abc\\u202efed"},
        {"\xD8\x9C \xE2\x80\x8E \xE2\x80\x8F \xE2\x80\xAA \xE2\x80\xAC \xE2\x81\xA6 \xE2\x81\xA9",
         "\\u061c \\u200e \\u200f \\u202a \\u202c \\u2066 \\u2069"},
        // Their neighbours show as they are.
        {"\xE2\x80\x8D \xE2\x80\xAF \xE2\x81\xA5", "\xE2\x80\x8D \xE2\x80\xAF \xE2\x81\xA5"},
        // A byte that is not UTF-8, as JSON shows it.
        {"a\x9B" "b", "a\xEF\xBF\xBD" "b"},
    };
    for (const auto& [text, escaped] : cases) EXPECT_EQ(HtmlEscape(text), escaped);
}

TEST(ReportHtml, PageOfHostileRecordsHasNoMarkupOfTheirs)
{
    const std::string page = ReportSummaryHtml(HostileSummary());
    for (const char* markup : {"<script", "<img", "<b>", "<i>", "</text></svg>", "\x1b", "\xE2\x80\xAE"})
        EXPECT_EQ(page.find(markup), std::string::npos) << markup;
    for (const char* shown : {"line &lt;script&gt;alert(&quot;s&quot;)&lt;/script&gt; &amp; &#39;x&#39;",
                              "&lt;img src=x onerror=alert(1)&gt;", "refused &amp; &lt;i&gt;why&lt;/i&gt;",
                              "&lt;/text&gt;&lt;/svg&gt;&lt;script", "\\u001b[2J", "station\\u0009tab",
                              "&lt;file&gt;.jsonl", "board \\u202edeliaf"})
        EXPECT_NE(page.find(shown), std::string::npos) << shown;
    // Nothing from anywhere else: no attribute that fetches, no style that imports.
    for (const char* fetch : {"src=\"", "href=", "url(", "@import", "<link", "<iframe", "<object"})
        EXPECT_EQ(page.find(fetch), std::string::npos) << fetch;
    EXPECT_NE(page.find("content=\"default-src 'none'; style-src 'unsafe-inline'\""), std::string::npos);
    // The three charts, each whole.
    size_t opened = 0, closed = 0;
    for (size_t at = 0; (at = page.find("<svg ", at)) != std::string::npos; ++at) ++opened;
    for (size_t at = 0; (at = page.find("</svg>", at)) != std::string::npos; ++at) ++closed;
    EXPECT_EQ(opened, 3u);
    EXPECT_EQ(closed, 3u);
}

// The only address a page may hold is one a record brought, shown as text.
TEST(ReportHtml, PageOfPlainRecordsHoldsNoAddress)
{
    std::string text;
    for (int i = 0; i < 10; ++i)
        text += Line(i % 3 ? "succeeded" : "failed", "line 1", "COM7", "data packet 3: no answer", i, 8000);
    CReportReader reader;
    reader.ReadText(text, "a.jsonl");
    const std::string page = ReportSummaryHtml(reader.Summary());
    EXPECT_EQ(page.find("://"), std::string::npos);
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
}

TEST(ReportJson, HostileTextStaysInsideItsStrings)
{
    const std::string json = ReportSummaryJson(HostileSummary());
    // The whole summary is one valid JSON object.
    record::CFlatJsonReader reader;
    ASSERT_TRUE(reader.Read(json)) << reader.Error();
    EXPECT_NE(json.find(R"("station": "line <script>alert(\"s\")</script> & 'x'")"), std::string::npos);
    EXPECT_NE(json.find(R"("station": "station\ttab")"), std::string::npos);
    EXPECT_NE(json.find(R"(\u001b[2J)"), std::string::npos);
    EXPECT_EQ(json.find('\x1b'), std::string::npos);
    // The data stays, as an escape that turns nothing around where the JSON is shown.
    EXPECT_NE(json.find(R"("reason": "board \u202edeliaf")"), std::string::npos) << json;
    EXPECT_EQ(json.find("\xE2\x80\xAE"), std::string::npos);
}

TEST(ReportText, ControlCharactersAreShown)
{
    const std::string text = ReportSummaryText(HostileSummary());
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_EQ(text.find('\t'), std::string::npos);
    EXPECT_NE(text.find("\\u001b[2J"), std::string::npos);
    EXPECT_NE(text.find("station\\u0009tab"), std::string::npos);
    EXPECT_NE(text.find("board \\u202edeliaf"), std::string::npos);
    EXPECT_EQ(text.find("\xE2\x80\xAE"), std::string::npos);
}

// The station's own writer keeps the text and escapes the controls: the
// report read in a terminal or an editor does not turn around either.
TEST(ReportRecord, BidirectionalControlsAreWrittenAsEscapes)
{
    const std::string line = Line("failed", "line 1", "COM1", kBackwardsReason, 0, 500);
    EXPECT_NE(line.find(R"("reason": "board \u202edeliaf")"), std::string::npos) << line;
    record::CFlatJsonReader reader;
    ASSERT_TRUE(reader.Read(line)) << reader.Error();
    bool found = false;
    for (const record::SJsonMember& m : reader.Members())
        if (m.key == "reason") found = m.value == kBackwardsReason;
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace vantix::report
