// vantix report as an operator runs it, on a fixture report: the text and
// the JSON in whole, the page, and what it refuses with which exit status.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "record/json_text.h"
#include "record/run_record.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace vantix {
namespace {

// Windows writes redirected text with CR LF; compare lines as LF.
std::string Lf(std::string text)
{
    // Only a CR that stands right before an LF goes: "a\r\nb\r" becomes "a\nb\r". A CR alone or at
    // the very end stays, so a stray one still makes a comparison fail.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out.push_back(text[i]);
    return out;
}

// Works on its own copy, since `text` is taken by value. `from` must not be empty: an empty string
// is found at every position and the loop would not end.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    // The search goes on behind the text just put in, so a `to` that contains `from` is not
    // replaced again.
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// Binary mode keeps the bytes as they are on disk, so a file can be compared before and after a
// run. A file that does not open gives an empty string and no failure here.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Three earlier records (no station, no update time), then two stations'
// boards that passed, failed and stopped, a port that failed and a refusal.
const char kFixtureText[] =
    "16 records in @FILE@\n"
    "ended from 2026-12-16 06:00:08 to 2026-12-16 06:16:09 UTC\n"
    "\n"
    "           boards  passed  failed  stopped  yield   median      p95  port failed  refused\n"
    "all            14       9       5        1  64.2%  8.200 s  9.000 s            1        1\n"
    "(unknown)       3       2       1        0  66.6%  8.500 s  8.700 s            0        0\n"
    "  COM5          3       2       1        0  66.6%  8.500 s  8.700 s            0        0\n"
    "line 1          9       6       3        1  66.6%  8.100 s  9.000 s            1        0\n"
    "  COM7          5       4       1        0  80.0%  8.100 s  9.000 s            0        0\n"
    "  COM10         4       2       2        1  50.0%  7.900 s  8.300 s            1        0\n"
    "line 2          2       1       1        0  50.0%  7.600 s  7.600 s            0        1\n"
    "  COM3          2       1       1        0  50.0%  7.600 s  7.600 s            0        1\n"
    "\n"
    "Failed boards by reason:\n"
    "  all\n"
    "    2  data packet N: code 04, a wrong value\n"
    "    1  erase: code 0D, the erase failed\n"
    "    1  no answer to the link\n"
    "    1  stopped in the data packet N\n"
    "  (unknown), COM5\n"
    "    1  erase: code 0D, the erase failed\n"
    "  line 1, COM7\n"
    "    1  data packet N: code 04, a wrong value\n"
    "  line 1, COM10\n"
    "    1  data packet N: code 04, a wrong value\n"
    "    1  stopped in the data packet N\n"
    "  line 2, COM3\n"
    "    1  no answer to the link\n"
    "\n"
    "Not boards, counted apart:\n"
    "  port failed: 1\n"
    "    1  the serial port went away after board N (No such file or directory)\n"
    "  refused: 1\n"
    "    1  target bytes or image refused\n"
    "\n"
    "A board is a record that succeeded, failed or stopped; failed counts stopped too.\n"
    "A port that failed and a refused image are no boards. Yield: passed of boards,\n"
    "rounded down. Median and p95: nearest rank, of the update times of the boards\n"
    "that passed. Reasons without their packet and board numbers.\n";

// The same sums as the text above, without the final newline, which the test adds. They hang
// together: the 14 boards are 9 passed and 5 failed, the 1 stopped lies within the 5, and the port
// failure and the refusal make up the 16 records. 9 of 14 is 64.28 percent, cut to 64.2. The
// stations' boards, 3 + 9 + 2, give the 14 again, and the counts of reasons, 2 + 1 + 1 + 1, give
// the 5 failed. A change to the fixture has to be carried into both constants.
const char kFixtureJson[] =
        "{\"program\": \"vantix\", \"version\": \"1.7.0\", \"files\": [{\"file\": \"@FILE@\", \"records\": 16"
        "}], \"records\": 16, \"first_ended\": \"2026-12-16T06:00:08.500Z\", \"last_ended\": \"2026-12-16T06:"
        "16:09.000Z\", \"total\": {\"boards\": 14, \"passed\": 9, \"failed\": 5, \"stopped\": 1, \"port_faile"
        "d\": 1, \"refused\": 1, \"yield_percent\": 64.2, \"median_ms\": 8200, \"p95_ms\": 9000, \"failures\""
        ": [{\"reason\": \"data packet N: code 04, a wrong value\", \"count\": 2}, {\"reason\": \"erase: code"
        " 0D, the erase failed\", \"count\": 1}, {\"reason\": \"no answer to the link\", \"count\": 1}, {\"re"
        "ason\": \"stopped in the data packet N\", \"count\": 1}]}, \"stations\": [{\"station\": null, \"boar"
        "ds\": 3, \"passed\": 2, \"failed\": 1, \"stopped\": 0, \"port_failed\": 0, \"refused\": 0, \"yield_p"
        "ercent\": 66.6, \"median_ms\": 8500, \"p95_ms\": 8700, \"failures\": [{\"reason\": \"erase: code 0D,"
        " the erase failed\", \"count\": 1}], \"ports\": [{\"port\": \"COM5\", \"boards\": 3, \"passed\": 2, "
        "\"failed\": 1, \"stopped\": 0, \"port_failed\": 0, \"refused\": 0, \"yield_percent\": 66.6, \"median"
        "_ms\": 8500, \"p95_ms\": 8700, \"failures\": [{\"reason\": \"erase: code 0D, the erase failed\", \"c"
        "ount\": 1}]}]}, {\"station\": \"line 1\", \"boards\": 9, \"passed\": 6, \"failed\": 3, \"stopped\": "
        "1, \"port_failed\": 1, \"refused\": 0, \"yield_percent\": 66.6, \"median_ms\": 8100, \"p95_ms\": 900"
        "0, \"failures\": [{\"reason\": \"data packet N: code 04, a wrong value\", \"count\": 2}, {\"reason\""
        ": \"stopped in the data packet N\", \"count\": 1}], \"ports\": [{\"port\": \"COM7\", \"boards\": 5, "
        "\"passed\": 4, \"failed\": 1, \"stopped\": 0, \"port_failed\": 0, \"refused\": 0, \"yield_percent\":"
        " 80.0, \"median_ms\": 8100, \"p95_ms\": 9000, \"failures\": [{\"reason\": \"data packet N: code 04, "
        "a wrong value\", \"count\": 1}]}, {\"port\": \"COM10\", \"boards\": 4, \"passed\": 2, \"failed\": 2,"
        " \"stopped\": 1, \"port_failed\": 1, \"refused\": 0, \"yield_percent\": 50.0, \"median_ms\": 7900, "
        "\"p95_ms\": 8300, \"failures\": [{\"reason\": \"data packet N: code 04, a wrong value\", \"count\": "
        "1}, {\"reason\": \"stopped in the data packet N\", \"count\": 1}]}]}, {\"station\": \"line 2\", \"bo"
        "ards\": 2, \"passed\": 1, \"failed\": 1, \"stopped\": 0, \"port_failed\": 0, \"refused\": 1, \"yield"
        "_percent\": 50.0, \"median_ms\": 7600, \"p95_ms\": 7600, \"failures\": [{\"reason\": \"no answer to "
        "the link\", \"count\": 1}], \"ports\": [{\"port\": \"COM3\", \"boards\": 2, \"passed\": 1, \"failed"
        "\": 1, \"stopped\": 0, \"port_failed\": 0, \"refused\": 1, \"yield_percent\": 50.0, \"median_ms\": 7"
        "600, \"p95_ms\": 7600, \"failures\": [{\"reason\": \"no answer to the link\", \"count\": 1}]}]}], \""
        "port_failed\": {\"records\": 1, \"reasons\": [{\"reason\": \"the serial port went away after board N"
        " (No such file or directory)\", \"count\": 1}]}, \"refused\": {\"records\": 1, \"reasons\": [{\"reas"
        "on\": \"target bytes or image refused\", \"count\": 1}]}}";

// Each test works on its own copy of the fixture in a temporary directory, since one of them names
// the report as the page to write. The file at VANTIX_REPORT_FIXTURE is only read.
class VantixReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string fixture = ReadText(VANTIX_REPORT_FIXTURE);
        // ReadText gives the same empty string for a missing file and for an empty one, so either
        // stops here. After a fatal failure in SetUp, GoogleTest skips the test body.
        ASSERT_FALSE(fixture.empty()) << VANTIX_REPORT_FIXTURE;
        report = dir.Write("report.jsonl", std::vector<uint8_t>(fixture.begin(), fixture.end()));
    }

    // Puts the subcommand in front of the arguments, so an empty list runs plain `vantix report`.
    // Both outputs come back with LF line ends, so one expected text serves every platform.
    test::SProcessResult Report(std::vector<std::string> args)
    {
        args.insert(args.begin(), "report");
        test::SProcessResult r = test::RunProcess(VANTIX_EXE, args);
        r.out = Lf(r.out);
        r.err = Lf(r.err);
        return r;
    }

    // The path it returns goes on the command line and is expected again, unchanged, in the
    // program's messages.
    std::string WriteFile(const std::string& name, const std::string& text)
    {
        return dir.Write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }

    test::CTempDir dir;
    // Path of the copy, set by SetUp. It differs from run to run, which is why the expected texts
    // hold @FILE@ in its place.
    std::string report;
};

TEST_F(VantixReport, SumsUpTheFixtureAsText)
{
    const auto r = Report({report});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, Replaced(kFixtureText, "@FILE@", report));
}

TEST_F(VantixReport, SumsUpTheFixtureAsJson)
{
    const auto r = Report({"--json", report});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The placeholder in the JSON already stands between quotes, so the outer two characters of
    // the quoted path come off. The escapes inside stay, as a path with backslashes needs them.
    const std::string quoted = record::JsonQuote(report);
    // The version of the program under test takes the place of the one in the constant, so a new
    // version number does not break the test. The key is part of the search, so only that field is
    // touched.
    const std::string expected =
        Replaced(Replaced(kFixtureJson, "@FILE@", quoted.substr(1, quoted.size() - 2)), "\"version\": \"1.7.0\"",
                 std::string("\"version\": \"") + record::ProgramVersion() + "\"");
    EXPECT_EQ(r.out, expected + "\n");
}

TEST_F(VantixReport, WritesThePageBesideItsSummary)
{
    const std::string page = dir.PathOf("summary.html");
    const auto r = Report({"--html", page, report});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // --html adds the page and does not take the summary's place: standard output is the same as
    // without it.
    EXPECT_EQ(r.out, Replaced(kFixtureText, "@FILE@", report));
    const std::string html = ReadText(page);
    EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0u);
    // The cells follow the columns of the text table: 4 boards, 2 passed, 2 failed, 1 stopped and
    // a yield of 50.0%, as in the COM10 line of kFixtureText.
    EXPECT_NE(html.find("<td class=\"name port\">COM10</td><td>4</td><td>2</td><td>2</td><td>1</td><td>50.0%</td>"),
              std::string::npos);
    EXPECT_NE(html.find("</html>\n"), std::string::npos);

    // The page may not take the place of the records it sums up.
    const std::string before = ReadText(report);
    // Comparing the bytes afterwards catches a page file that was opened, and so emptied, before
    // the two names were compared.
    const auto same = Report({"--html", report, report});
    EXPECT_EQ(same.exitCode, 2);
    EXPECT_NE(same.err.find("is the report"), std::string::npos) << same.err;
    EXPECT_EQ(ReadText(report), before);
}

TEST_F(VantixReport, ALineThatIsNoRecordGivesNoSummary)
{
    const std::string fixture = ReadText(report);
    const std::string bad =
        WriteFile("bad.jsonl", fixture.substr(0, fixture.find('\n') + 1) + "{\"program\": \"vantix\"\n" + fixture);
    const auto r = Report({report, bad});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "");
    // The cut line has 20 characters, so the place where the object ends too early is column 21.
    // The 2 after the path is the line's number within its own file, not counted on from the first
    // file.
    EXPECT_EQ(r.err, bad + ":2: not a JSON object: the line ends inside the object at column 21\n"
                     "vantix report: 1 line is no record: no summary\n");

    // A file that cannot be read ends with status 3, as a bad line does. The reason after the last
    // colon comes from the system and is not compared.
    const auto missing = Report({dir.PathOf("missing.jsonl")});
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err.rfind("vantix report: cannot read " + dir.PathOf("missing.jsonl") + ": ", 0), 0u)
        << missing.err;
}

TEST_F(VantixReport, AnEmptyReportHasNoRecords)
{
    // An empty file is no error: the status stays 0, unlike the 3 for a missing file.
    const std::string empty = WriteFile("empty.jsonl", "");
    const std::string page = dir.PathOf("empty.html");
    const auto r = Report({"--html", page, empty});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "no records in " + empty + "\n");
    const std::string html = ReadText(page);
    // The page is written even without records, and says in words that there is nothing to show.
    for (const char* shown : {"<strong>No records.</strong>", ">no boards</text>", ">no board passed</text>",
                              ">no board failed</text>"})
        EXPECT_NE(html.find(shown), std::string::npos) << shown;
    const auto json = Report({"--json", empty});
    EXPECT_EQ(json.exitCode, 0);
    // Without records there is no first or last time, so both are null and not an empty string.
    EXPECT_NE(json.out.find("\"records\": 0, \"first_ended\": null, \"last_ended\": null, \"total\": {\"boards\": 0"),
              std::string::npos)
        << json.out;
}

TEST_F(VantixReport, UsageErrors)
{
    // `told` is only the beginning of what is expected on standard error, so a case may leave out
    // the end of its message.
    struct SCase {
        std::vector<std::string> args;
        const char* told;
    };
    const SCase cases[] = {
        {{}, "vantix report: no report FILE given; see 'vantix report --help'\n"},
        {{"--jsn", "x"}, "vantix report: unknown option '--jsn' (did you mean '--json'?)"},
        {{"-", "-"}, "vantix report: standard input ('-') can be read only once; see 'vantix report --help'\n"},
        {{"--html"}, "vantix report: option '--html' needs a value; see 'vantix report --help'\n"},
        {{"--html", "-", "x"}, "vantix report: --html needs the name of the page's file; see 'vantix report --help'\n"},
    };
    // Status 2 rather than 3 shows that the arguments are judged before a file is read: "x" is a
    // name for which this test made no file.
    for (const SCase& c : cases) {
        const auto r = Report(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.told;
        EXPECT_EQ(r.err.rfind(c.told, 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
    const auto help = Report({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("usage: vantix report [--json] [--html OUT] FILE...\n", 0), 0u);
}

}  // namespace
}  // namespace vantix
