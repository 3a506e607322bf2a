// vantix report's sums: what counts as a board, the yield, the percentiles,
// the groups by station and port, the reasons grouped, the records that are
// no boards, earlier records, and lines that are no records, with the line
// they are on. Records are made by the station's own writer where they can be.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "record/run_record.h"
#include "report/report_summary.h"
#include "report/report_text.h"
#include "support/temp_dir.h"

namespace vantix::report {
namespace {

using std::chrono::milliseconds;

// The instant falls on a whole minute, 1797228000000 / 60000 = 29953800 exactly, so a board that
// starts at minute 0 and ends within 60 seconds stays in that minute. The malformed cases search
// for this time as text, so changing it means changing their "2026-12-14T06" strings as well.
const auto kShift = std::chrono::system_clock::time_point(milliseconds(1797228000000));  // 2026-12-14 06:00 UTC

// The defaults describe a passed board, so a test names only what differs. Designated initializers
// must follow the order of declaration: .reason comes after .updateMs and before .station. Another
// order does not compile.
struct SBoard {
    const char* result = "succeeded";
    uint32_t updateMs = 8000;
    std::string reason = {};
    std::string station = "line 1";
    std::string port = "COM7";
    int64_t atMinute = 0;
};

// A record line as `vantix update --report` writes it.
std::string Line(const SBoard& b)
{
    record::SRunRecord r;
    r.station = b.station;
    r.operatorName = "ann";
    r.port = b.port;
    r.image = "fw.bin";
    r.target = "A1";
    r.result = b.result;
    r.reason = b.reason;
    // A record that did not succeed is malformed without a reason, so one is filled in here. The
    // case FailedWithoutReason depends on this exact text, which it replaces by null.
    if (r.result != "succeeded" && r.reason.empty()) r.reason = "no answer to the link";
    r.started = kShift + std::chrono::minutes(b.atMinute);
    // The length of the update is given only through the two times. With the default 8000 the
    // record ends at 06:00:08.000, the text that the YearZero, Year9999 and NoSuchDay cases look
    // for.
    r.ended = r.started + milliseconds(b.updateMs);
    return record::RunRecordJson(r);
}

// A record of an earlier version: no station, operator, serial, waited_ms, update_ms or log.
std::string OldLine(const char* result, const char* started, const char* ended, const char* reason = nullptr)
{
    // The JSON is put together by hand, because the station's writer gives the present format.
    // Nothing is escaped, so a result, time or reason passed in must hold no quote, backslash or
    // control character. A null reason becomes the JSON null, without quotes.
    return std::string("{\"program\": \"vantix\", \"version\": \"1.6.0\", \"port\": \"COM5\", \"board\": 1, ") +
           "\"image\": \"fw.bin\", \"image_size\": 100, \"image_crc\": \"0A0B0C0D\", \"target\": \"A1\", " +
           "\"result\": \"" + result + "\", \"stage\": null, \"packet\": null, \"code\": null, \"reason\": " +
           (reason ? "\"" + std::string(reason) + "\"" : std::string("null")) +
           ", \"bytes_acknowledged\": 0, \"started\": \"" + started + "\", \"ended\": \"" + ended + "\"}";
}

// Each line gets the end, the last one too. A test that needs a last line without its end adds
// that line to the joined text itself.
std::string Joined(const std::vector<std::string>& lines, const char* end = "\n")
{
    std::string text;
    for (const std::string& line : lines) text += line + end;
    return text;
}

// Reads the text into a reader of its own and expects no line to be refused, so a bad fixture
// shows up as such and not as a wrong count. The name "shift.jsonl" comes back in the text of an
// empty report, which EmptyGivesNoRecords compares.
SReportSummary Summed(const std::string& text, CReportReader* keep = nullptr)
{
    CReportReader local;
    CReportReader& reader = keep ? *keep : local;
    reader.ReadText(text, "shift.jsonl");
    if (!keep) {
        EXPECT_EQ(reader.ErrorCount(), 0u) << (reader.Errors().empty() ? "" : reader.Errors().front().why);
    }
    return reader.Summary();
}

// The cases are filled by position, so the order of the fields matters: six counts, then the three
// values that may be missing. A stopped board is counted under failed as well as under stopped, so
// boards is passed plus failed, without adding stopped again. An empty optional means there was
// nothing to work the value out from, which is not the same as 0.
struct STotalsCase {
    const char* name;
    std::vector<std::string> lines;
    uint64_t boards, passed, failed, stopped, portFailed, refused;
    std::optional<uint64_t> yieldPermille, medianMs, p95Ms;
};

// GoogleTest finds this overload through the namespace of the type and prints the case's name
// where it would otherwise dump the bytes of the struct.
void PrintTo(const STotalsCase& c, std::ostream* os) { *os << c.name; }

class ReportTotals : public ::testing::TestWithParam<STotalsCase> {};

TEST_P(ReportTotals, CountsAsDocumented)
{
    const STotalsCase& c = GetParam();
    const SReportSummary s = Summed(Joined(c.lines));
    const SGroupSummary& t = s.total;
    // Records that are no boards count here too: PortFailedAndRefusedAreNoBoards has three records
    // and one board. Every line of a case must therefore be a valid record.
    EXPECT_EQ(s.records, c.lines.size());
    EXPECT_EQ(t.boards, c.boards);
    EXPECT_EQ(t.passed, c.passed);
    EXPECT_EQ(t.failed, c.failed);
    EXPECT_EQ(t.stopped, c.stopped);
    EXPECT_EQ(t.portFailed, c.portFailed);
    EXPECT_EQ(t.refused, c.refused);
    // Compared as optionals, so a yield of 0 where none is expected fails the test.
    EXPECT_EQ(t.yieldPermille, c.yieldPermille);
    EXPECT_EQ(t.medianMs, c.medianMs);
    EXPECT_EQ(t.p95Ms, c.p95Ms);
}

// The copies are identical, times included. Each still counts as a board of its own, as records
// are not merged when they are equal.
std::vector<std::string> Repeated(size_t count, const SBoard& board)
{
    return std::vector<std::string>(count, Line(board));
}

// The first list is taken by value, extended and returned, so the caller's lists stay as they
// were.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The yield is in thousandths, rounded down: 1 of 3 gives 333, 2 of 3 gives 666, and 1999 of 2000
// is 999.5 and gives 999. Only passed boards give times to the percentiles. Were the failed ones
// counted, the times 100, 200 and 8000 would have a median of 200 and not 8000. For the earlier
// records the times are 8250 and 9100: the median is the lower, the 95th percentile the higher.
const STotalsCase kTotalsCases[] = {
    {"OneBoardPassed", {Line({})}, 1, 1, 0, 0, 0, 0, 1000, 8000, 8000},
    {"StoppedCountsAsFailed",
     {Line({}), Line({.result = "stopped", .updateMs = 3000, .reason = "stopped in the data packet 4"})},
     2, 1, 1, 1, 0, 0, 500, 8000, 8000},
    {"PortFailedAndRefusedAreNoBoards",
     {Line({}), Line({.result = "port failed", .updateMs = 0, .reason = "cannot open the serial port: busy"}),
      Line({.result = "refused", .updateMs = 0, .reason = "target bytes or image refused"})},
     1, 1, 0, 0, 1, 1, 1000, 8000, 8000},
    {"OnlyPortFailuresGiveNoYield",
     {Line({.result = "port failed", .updateMs = 0, .reason = "the serial port went away after board 3 (gone)"})},
     0, 0, 0, 0, 1, 0, std::nullopt, std::nullopt, std::nullopt},
    // A failed board's time says when it failed, not how long an update takes.
    {"FailedBoardsTimesAreNotInThePercentiles",
     {Line({.updateMs = 8000}), Line({.result = "failed", .updateMs = 100, .reason = "data packet 1: no answer"}),
      Line({.result = "failed", .updateMs = 200, .reason = "data packet 1: no answer"})},
     3, 1, 2, 0, 0, 0, 333, 8000, 8000},
    // Earlier records: their update time is ended less started.
    {"EarlierRecordsWithoutUpdateTime",
     {OldLine("succeeded", "2026-12-16T06:00:00.000Z", "2026-12-16T06:00:08.250Z"),
      OldLine("succeeded", "2026-12-16T06:01:00.900Z", "2026-12-16T06:01:10.000Z"),
      OldLine("failed", "2026-12-16T06:02:00.000Z", "2026-12-16T06:02:01.000Z", "erase: code 0D, the erase failed")},
     3, 2, 1, 0, 0, 0, 666, 8250, 9100},
    // 100.0% only when every board passed.
    {"YieldRoundsDown",
     Concat(Repeated(1999, SBoard{}), {Line({.result = "failed", .reason = "link: damaged answer"})}),
     2000, 1999, 1, 0, 0, 0, 999, 8000, 8000},
};

// Serves both tables, as each case type has a name member. GoogleTest accepts only letters, digits
// and underscores in such a name, and it must be unique within its table.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportTotals, ::testing::ValuesIn(kTotalsCases), CaseName<STotalsCase>);

// Nearest rank: the smallest time that at least that share of the times do not exceed.
TEST(ReportPercentiles, NearestRankOfOneTwoAndTwentyTimes)
{
    struct SCase {
        std::vector<uint32_t> times;
        uint64_t median, p95;
    };
    // The rank is the share times the count, rounded up: for two times 0.5 x 2 = 1 and 0.95 x 2 =
    // 1.9, so ranks 1 and 2. The 20 times are given in falling order, so taking the 10th and 19th
    // as they came would give 1100 and 200. A 95th percentile that slipped to rank 20 would give
    // 2000.
    const SCase cases[] = {
        {{7300}, 7300, 7300},
        // Of two, the median is the lower one; the 95th the higher.
        {{9000, 8000}, 8000, 9000},
        // Of 20: ranks 10 and 19, in whatever order they came.
        {{2000, 1900, 1800, 1700, 1600, 1500, 1400, 1300, 1200, 1100,
          1000, 900, 800, 700, 600, 500, 400, 300, 200, 100},
         1000, 1900},
    };
    for (const SCase& c : cases) {
        std::vector<std::string> lines;
        for (const uint32_t ms : c.times) lines.push_back(Line({.updateMs = ms}));
        const SReportSummary s = Summed(Joined(lines));
        EXPECT_EQ(s.total.medianMs, c.median) << c.times.size() << " times";
        EXPECT_EQ(s.total.p95Ms, c.p95) << c.times.size() << " times";
    }
}

TEST(ReportGroups, PerStationAndPortInNaturalOrder)
{
    const SReportSummary s = Summed(Joined({
        Line({.updateMs = 8000, .station = "line 2", .port = "COM10"}),
        Line({.updateMs = 9000, .station = "line 2", .port = "COM9"}),
        Line({.result = "failed", .reason = "erase: code 0D, the erase failed", .station = "line 2", .port = "COM9"}),
        Line({.updateMs = 7000, .station = "line 10", .port = "COM9"}),
        OldLine("succeeded", "2026-12-16T06:00:00.000Z", "2026-12-16T06:00:06.000Z"),
    }));
    // An ASSERT, because the checks below index into the list and must not run if a station is
    // missing.
    ASSERT_EQ(s.stations.size(), 3u);
    // The unknown station (earlier records) first, then line 2 before line 10.
    EXPECT_EQ(s.stations[0].station, "");
    EXPECT_EQ(s.stations[0].ports.at(0).port, "COM5");
    // The earlier record has no update time, so the 6000 is its end less its start.
    EXPECT_EQ(s.stations[0].counts.medianMs, 6000u);
    const SStationSummary& line2 = s.stations[1];
    EXPECT_EQ(line2.station, "line 2");
    EXPECT_EQ(line2.counts.boards, 3u);
    EXPECT_EQ(line2.counts.passed, 2u);
    // Two of three boards passed: 2000 / 3 is 666.67, rounded down.
    EXPECT_EQ(line2.counts.yieldPermille, 666u);
    ASSERT_EQ(line2.ports.size(), 2u);
    EXPECT_EQ(line2.ports[0].port, "COM9");
    EXPECT_EQ(line2.ports[0].counts.boards, 2u);
    EXPECT_EQ(line2.ports[0].counts.failed, 1u);
    // COM9 also had a failed board with the default time of 8000. Were it counted, the lower of
    // the two times, 8000, would be the median.
    EXPECT_EQ(line2.ports[0].counts.medianMs, 9000u);
    EXPECT_EQ(line2.ports[1].port, "COM10");
    EXPECT_EQ(line2.ports[1].counts.yieldPermille, 1000u);
    EXPECT_EQ(s.stations[2].station, "line 10");
    EXPECT_EQ(s.total.boards, 5u);
    // The passed boards of all stations took 6000, 7000, 8000 and 9000, and rank 2 of 4 is 7000.
    // The total is worked out from the times themselves, not from the medians of the stations.
    EXPECT_EQ(s.total.medianMs, 7000u);
}

TEST(ReportReasons, NumbersOfPacketsAndBoardsLeftOut)
{
    // Only the number of a data packet or of a board becomes N. "keyboard 3" checks that "board"
    // must be a word of its own, and "error 16" that a number elsewhere in the text is kept.
    const std::pair<const char*, const char*> cases[] = {
        {"data packet 2: code 04, a wrong value", "data packet N: code 04, a wrong value"},
        {"data packet 117: code 04, a wrong value", "data packet N: code 04, a wrong value"},
        {"stopped in the data packet 5", "stopped in the data packet N"},
        {"the serial port went away after board 12 (No such device)",
         "the serial port went away after board N (No such device)"},
        // Codes, system texts and other numbers stay: they tell reasons apart.
        {"erase: code 0D, the erase failed", "erase: code 0D, the erase failed"},
        {"cannot open the serial port: error 16", "cannot open the serial port: error 16"},
        {"keyboard 3 unplugged", "keyboard 3 unplugged"},
    };
    for (const auto& [reason, group] : cases) EXPECT_EQ(ReasonGroup(reason), group);

    const SReportSummary s = Summed(Joined({
        Line({.result = "failed", .reason = "data packet 2: code 04, a wrong value"}),
        Line({.result = "failed", .reason = "data packet 7: code 04, a wrong value", .port = "COM8"}),
        Line({.result = "failed", .reason = "data packet 7: code 0A, mcu code"}),
        Line({.result = "stopped", .reason = "stopped in the data packet 3"}),
        Line({.result = "port failed", .reason = "the serial port went away after board 4 (gone)"}),
        Line({.result = "port failed", .reason = "the serial port went away after board 9 (gone)"}),
        Line({.result = "refused", .reason = "target bytes or image refused"}),
    }));
    // Four failed or stopped boards give three groups, since packets 2 and 7 with code 04 fall
    // together. The reasons of the port failures and the refusal must not be in this list.
    ASSERT_EQ(s.total.failures.size(), 3u);
    EXPECT_EQ(s.total.failures[0].reason, "data packet N: code 04, a wrong value");
    EXPECT_EQ(s.total.failures[0].count, 2u);
    // Equal counts in the order of their text.
    EXPECT_EQ(s.total.failures[1].reason, "data packet N: code 0A, mcu code");
    EXPECT_EQ(s.total.failures[2].reason, "stopped in the data packet N");
    // Each port has its own.
    EXPECT_EQ(s.stations.at(0).ports.at(1).port, "COM8");
    ASSERT_EQ(s.stations[0].ports[1].counts.failures.size(), 1u);
    // The same reason counts 2 in the total, one from COM7 and one from here.
    EXPECT_EQ(s.stations[0].ports[1].counts.failures[0].count, 1u);
    // The records that are no boards keep theirs apart.
    ASSERT_EQ(s.portFailureReasons.size(), 1u);
    EXPECT_EQ(s.portFailureReasons[0].reason, "the serial port went away after board N (gone)");
    EXPECT_EQ(s.portFailureReasons[0].count, 2u);
    ASSERT_EQ(s.refusalReasons.size(), 1u);
    EXPECT_EQ(s.refusalReasons[0].count, 1u);
}

// Each board ends one second after it starts, in the same minute. Minutes 0 and 2 get an entry,
// the empty minute 1 gets none, and the port failure in minute 5 gets none, as it is no board.
TEST(ReportYield, BoardsByTheMinuteTheyEnded)
{
    const SReportSummary s = Summed(Joined({
        Line({.updateMs = 1000, .atMinute = 0}),
        Line({.result = "failed", .updateMs = 1000, .atMinute = 0}),
        Line({.updateMs = 1000, .atMinute = 2}),
        Line({.result = "port failed", .updateMs = 0, .atMinute = 5}),
    }));
    ASSERT_EQ(s.yieldByMinute.size(), 2u);
    EXPECT_EQ(s.yieldByMinute[0].minute, 1797228000000 / 60000);
    EXPECT_EQ(s.yieldByMinute[0].boards, 2u);
    EXPECT_EQ(s.yieldByMinute[0].passed, 1u);
    EXPECT_EQ(s.yieldByMinute[1].minute - s.yieldByMinute[0].minute, 2);
    // Every record's end, a port failure's too.
    EXPECT_EQ(s.firstEndedMs, 1797228000000 + 1000);
    // The port failure has an update time of 0, so it ends as it starts, at minute 5. It moves the
    // last end though it adds nothing to the yield.
    EXPECT_EQ(s.lastEndedMs, 1797228000000 + 5 * 60000);
}

struct SMalformedCase {
    const char* name;
    std::string line;
    const char* why;  // part of what is told
};

// A good record with one member's text replaced.
std::string With(const std::string& from, const std::string& to, const SBoard& board = {})
{
    // Only the first match is replaced, so the text searched for should include the member's name,
    // as a bare value could match elsewhere. The new text may be longer or shorter. If nothing
    // matches, the check fails and the good line is returned unchanged, which ReportMalformedLine
    // would then see as a line without an error.
    std::string line = Line(board);
    const size_t at = line.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? line : line.replace(at, from.size(), to);
}

void PrintTo(const SMalformedCase& c, std::ostream* os) { *os << c.name; }

class ReportMalformedLine : public ::testing::TestWithParam<SMalformedCase> {};

// The line is told with its number and why; the lines around it still count.
TEST_P(ReportMalformedLine, ToldWithItsLineNumber)
{
    const SMalformedCase& c = GetParam();
    CReportReader reader;
    reader.ReadText(Joined({Line({}), "", Line({}), c.line, Line({})}), "a.jsonl");
    ASSERT_EQ(reader.ErrorCount(), 1u);
    ASSERT_EQ(reader.Errors().size(), 1u);
    EXPECT_EQ(reader.Errors()[0].file, "a.jsonl");
    EXPECT_EQ(reader.Errors()[0].line, 4u);
    EXPECT_NE(reader.Errors()[0].why.find(c.why), std::string::npos) << reader.Errors()[0].why;
    EXPECT_EQ(reader.Summary().records, 3u);
}

const SMalformedCase kMalformedCases[] = {
    {"NotJson", "board 3 passed", "expected '{'"},
    {"NotAnObject", "[1, 2]", "expected '{'"},
    {"CutShort", Line({}).substr(0, Line({}).find("fw.bin") + 2), "a string without its closing quote"},
    {"TextAfterTheObject", Line({}) + " {}", "text after the object"},
    {"NotOurs", With("\"program\": \"vantix\"", "\"program\": \"flasher\""), "not a vantix record"},
    // A later format may mean other things by the same members.
    {"LaterFormat", With("\"format\": 1,", "\"format\": 2,"),
     "a record of format 2, which this vantix does not read (format 1 and earlier records without one)"},
    {"FormatZero", With("\"format\": 1,", "\"format\": 0,"), "'format' is not a whole number from 1 on"},
    {"FormatAsText", With("\"format\": 1,", "\"format\": \"1\","), "'format' is not a whole number"},
    {"FormatTwice", With("\"format\": 1,", "\"format\": 1, \"format\": 1,"), "'format' is given twice"},
    {"UnknownResult", With("\"succeeded\"", "\"passed\""), "'result' is none of"},
    {"NoPort", With("\"port\": \"COM7\"", "\"port\": null"), "no 'port'"},
    {"StationNotText", With("\"station\": \"line 1\"", "\"station\": 3"), "'station' is not a string"},
    {"NotATime", With("\"started\": \"2026-12-14T06", "\"started\": \"2026-13-14T06"), "no UTC time"},
    {"NegativeUpdateTime", With("\"update_ms\": 8000", "\"update_ms\": -8000"), "'update_ms' is not a whole number"},
    {"FractionalUpdateTime", With("\"update_ms\": 8000", "\"update_ms\": 8000.5"), "'update_ms' is not a whole number"},
    {"UpdateTimeAsText", With("\"update_ms\": 8000", "\"update_ms\": \"8000\""), "'update_ms' is not a whole number"},
    {"FailedWithoutReason",
     With("\"reason\": \"no answer to the link\"", "\"reason\": null", {.result = "failed"}), "without its 'reason'"},
    // Which of two would count is anyone's guess.
    {"ResultTwice", With("\"result\": \"succeeded\"", "\"result\": \"succeeded\", \"result\": \"failed\""),
     "given twice"},
    {"EscapedNameTwice", With("\"result\": \"succeeded\"", "\"result\": \"succeeded\", \"res\\u0075lt\": \"failed\""),
     "given twice"},
    {"NotUtf8", With("\"line 1\"", "\"line \xC3\x28\""), "not UTF-8"},
    {"RawControlCharacter", With("\"line 1\"", "\"line\t1\""), "a control character"},
    {"LoneSurrogate", With("\"line 1\"", "\"line \\ud800\""), "a lone surrogate"},
    {"LeadingZero", With("\"board\": 1", "\"board\": 01"), "expected ',' or '}'"},
    // Times no station's clock gives, which the summary could not even say.
    {"YearZero", With("\"ended\": \"2026-12-14T06:00:08.000Z\"", "\"ended\": \"0000-01-01T00:00:00.000Z\""),
     "'ended' 0000-01-01T00:00:00.000Z is no time a station's clock gives: a record's times lie from "
     "1970-01-01T00:00:00.000Z to 2262-04-11T23:47:16.854Z"},
    {"Year9999", With("\"ended\": \"2026-12-14T06:00:08.000Z\"", "\"ended\": \"9999-12-31T23:59:59.999Z\""),
     "'ended' 9999-12-31T23:59:59.999Z is no time"},
    {"Before1970",
     With("\"started\": \"2026-12-14T06:00:00.000Z\"", "\"started\": \"1969-12-31T23:59:59.999Z\""),
     "'started' 1969-12-31T23:59:59.999Z is no time"},
    {"PastTheClock",
     With("\"started\": \"2026-12-14T06:00:00.000Z\"", "\"started\": \"2262-04-11T23:47:16.855Z\""),
     "'started' 2262-04-11T23:47:16.855Z is no time"},
    {"NoSuchDay", With("\"ended\": \"2026-12-14T06:00:08.000Z\"", "\"ended\": \"2100-02-29T00:00:00.000Z\""),
     "no UTC time"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReportMalformedLine, ::testing::ValuesIn(kMalformedCases), CaseName<SMalformedCase>);

// The first and last times a record can hold count, and are said as they were written.
TEST(ReportTimes, TheEdgesOfTheClockCountAndReadBack)
{
    // The first record ends at 0 ms, a valid time that must not be taken for "none yet". The
    // second starts on 29 February 2000, a day that exists because 2000 is divisible by 400.
    const SReportSummary s = Summed(Joined({
        OldLine("succeeded", "1970-01-01T00:00:00.000Z", "1970-01-01T00:00:00.000Z"),
        OldLine("succeeded", "2000-02-29T23:59:59.999Z", "2262-04-11T23:47:16.854Z"),
    }));
    EXPECT_EQ(s.firstEndedMs, 0);
    const std::string json = ReportSummaryJson(s);
    EXPECT_NE(json.find("\"first_ended\": \"1970-01-01T00:00:00.000Z\", \"last_ended\": \"2262-04-11T23:47:16.854Z\""),
              std::string::npos)
        << json;
    // The text gives whole seconds and cuts the rest off, so 16.854 reads as 16, while the JSON
    // keeps the milliseconds.
    EXPECT_NE(ReportSummaryText(s).find("ended from 1970-01-01 00:00:00 to 2262-04-11 23:47:16 UTC"),
              std::string::npos);
}

// A report made by Notepad starts with a byte order mark, as a station file may.
TEST(ReportInput, AByteOrderMarkAtTheStartIsPassedOver)
{
    CReportReader reader;
    reader.ReadText("\xEF\xBB\xBF" + Joined({Line({}), "\xEF\xBB\xBF" + Line({})}), "notepad.jsonl");
    // Only at the start of the file: inside it, it is text that is no record.
    ASSERT_EQ(reader.ErrorCount(), 1u);
    EXPECT_EQ(reader.Errors()[0].line, 2u);
    EXPECT_EQ(reader.Summary().records, 1u);
}

// Errors are told as they are met, each with its line, the first few of
// them: the input may never end.
TEST(ReportInput, ErrorsAreToldAsTheyAreMet)
{
    CReportReader reader;
    std::vector<std::string> told;
    size_t countedWhenFirstTold = 0;
    // Set before ReadText, since the errors are told while it runs. The callback asks the same
    // reader for its summary in the middle of reading, so the counts must be up to date at the
    // moment an error is told.
    reader.TellErrors([&](const SLineError& e) {
        if (told.empty()) countedWhenFirstTold = reader.Summary().records;
        told.push_back(e.file + ":" + std::to_string(e.line) + ": " + e.why);
    });
    std::vector<std::string> lines{Line({}), "oops"};
    for (int i = 0; i < 50; ++i) lines.push_back(i % 2 ? Line({}) : "{}");
    reader.ReadText(Joined(lines), "c.jsonl");
    // Telling stops at the limit while counting goes on to 26, so an input full of bad lines does
    // not flood whoever listens.
    ASSERT_EQ(told.size(), CReportReader::kKeptErrors);
    EXPECT_EQ(countedWhenFirstTold, 1u) << "told only after the lines behind it";
    EXPECT_EQ(told[0], "c.jsonl:2: not a JSON object: expected '{' at column 1");
    EXPECT_EQ(told[1], "c.jsonl:3: not a vantix record: no \"program\": \"vantix\"");
    EXPECT_EQ(reader.ErrorCount(), 26u);
}

TEST(ReportInput, EmptyGivesNoRecords)
{
    // Lines of nothing but spaces or line ends are passed over without an error, which Summed
    // checks as well. No boards means no yield: null in the JSON and not 0.
    for (const char* text : {"", "\n", "  \r\n\n"}) {
        const SReportSummary s = Summed(text);
        EXPECT_EQ(s.records, 0u);
        EXPECT_EQ(s.total.yieldPermille, std::nullopt);
        EXPECT_EQ(ReportSummaryText(s), "no records in shift.jsonl\n");
        const std::string json = ReportSummaryJson(s);
        EXPECT_NE(json.find("\"records\": 0, \"first_ended\": null"), std::string::npos) << json;
        EXPECT_NE(json.find("\"yield_percent\": null"), std::string::npos) << json;
    }
}

// CR LF line ends, a last line without its end, and many lines that are no
// records: all are counted, the first of them told.
TEST(ReportInput, LineEndsAndManyBadLines)
{
    CReportReader reader;
    std::vector<std::string> lines{Line({})};
    for (int i = 0; i < 30; ++i) lines.push_back("oops");
    reader.ReadText(Joined(lines, "\r\n") + Line({}), "b.jsonl");
    EXPECT_EQ(reader.ErrorCount(), 30u);
    ASSERT_EQ(reader.Errors().size(), CReportReader::kKeptErrors);
    EXPECT_EQ(reader.Errors().front().line, 2u);
    EXPECT_EQ(reader.Errors().back().line, 1 + CReportReader::kKeptErrors);
    EXPECT_EQ(reader.Summary().records, 2u);
}

TEST(ReportInput, FilesAreReadWhole)
{
    test::CTempDir dir;
    // Lines across the reader's pieces, one far too long for a record, a last one without its end.
    std::string text;
    for (int i = 0; i < 20000; ++i) text += Line({.updateMs = static_cast<uint32_t>(5000 + i % 7)}) + "\n";
    // Over the limit by 10 bytes. The reader must drop this line, tell it once and find the start
    // of the next, or the failed board behind it would be lost.
    text += std::string(CReportReader::kMaxLineBytes + 10, 'x') + "\n";
    text += Line({.result = "failed", .reason = "link: damaged answer"});
    const std::string path = dir.Write("big.jsonl", std::vector<uint8_t>(text.begin(), text.end()));
    CReportReader reader;
    std::string error;
    // A line that is no record does not make the reading of the file fail. False is for a file
    // that cannot be read, as the missing one below.
    ASSERT_TRUE(reader.ReadFile(path, &error)) << error;
    ASSERT_EQ(reader.ErrorCount(), 1u);
    EXPECT_EQ(reader.Errors()[0].line, 20001u);
    EXPECT_NE(reader.Errors()[0].why.find("longer than 1 MiB"), std::string::npos);
    const SReportSummary s = reader.Summary();
    // 20000 passed boards and the failed one on the last line, which has no line end. The line
    // that was too long is not among them.
    EXPECT_EQ(s.records, 20001u);
    EXPECT_EQ(s.total.failed, 1u);
    // The 20000 times go round from 5000 to 5006: 5000 comes 2858 times, each other value 2857
    // times. Up to 5002 that makes 8572 and up to 5003 it makes 11429, so rank 10000 is 5003.
    EXPECT_EQ(s.total.medianMs, 5003u);

    EXPECT_FALSE(reader.ReadFile(dir.PathOf("missing.jsonl"), &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace vantix::report
