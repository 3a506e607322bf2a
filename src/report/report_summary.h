#pragma once
// vantix report: the records of one or more station reports summed up, per
// station, per port of a station, and in all. Records are counted as they
// are read and then forgotten, so a report of any length costs what its
// stations, ports, reasons and distinct update times take, not its lines.
//
// What is counted (docs/report.md says the same for the user):
// - A board is a record whose result is succeeded, failed or stopped. A
//   port that failed (no board was there to fail) and a refused image or
//   target (nothing was sent) are no boards: they are counted apart.
// - Passed is succeeded; failed is failed or stopped, since a stopped board
//   may hold a partial image; stopped is also told on its own.
// - Yield is passed boards of all boards, in percent, rounded down to a
//   tenth, so that 100.0 means every board passed.
// - Update times are those of the boards that passed: a failed board's time
//   tells when it failed, not how long an update takes. Median and 95th
//   percentile by nearest rank (the smallest time that at least that share
//   of the times do not exceed), so always a time one board took.
// - Reasons are grouped with the packet and board numbers left out: "data
//   packet 2: code 04, a wrong value" and "data packet 7: code 04, a wrong
//   value" are "data packet N: code 04, a wrong value".
// - Records from before the station and update time were written count
//   too: without a station they fall under the unknown station (""), and
//   their update time is ended less started.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "record/run_record.h"

namespace vantix::report {

// Update times in milliseconds, kept as counts of each distinct time.
class CUpdateTimes {
public:
    void Add(uint64_t ms, uint64_t count = 1);
    void Merge(const CUpdateTimes& other);
    uint64_t Count() const { return m_count; }
    // Each distinct time with how often it came, shortest first.
    std::vector<std::pair<uint64_t, uint64_t>> Sorted() const;

private:
    std::unordered_map<uint64_t, uint64_t> m_counts;
    uint64_t m_count = 0;
};

// The nearest-rank percentile (1..100) of times sorted as Sorted() gives
// them; none of no times.
std::optional<uint64_t> NearestRankPercentile(const std::vector<std::pair<uint64_t, uint64_t>>& sorted,
                                              uint64_t count, unsigned percent);

// "data packet N: code 04, a wrong value": the reason with the number after
// each "packet " and "board " left out.
std::string ReasonGroup(std::string_view reason);

struct SReasonCount {
    std::string reason;
    uint64_t count = 0;
};

struct SGroupSummary {
    uint64_t boards = 0;
    uint64_t passed = 0;
    uint64_t failed = 0;   // stopped included
    uint64_t stopped = 0;
    uint64_t portFailed = 0;  // no boards: counted apart
    uint64_t refused = 0;
    std::optional<uint64_t> yieldPermille;  // passed of boards, rounded down; none without boards
    std::optional<uint64_t> medianMs;       // of boards that passed
    std::optional<uint64_t> p95Ms;
    std::vector<SReasonCount> failures;  // of failed boards, most first
};

struct SPortSummary {
    std::string port;
    SGroupSummary counts;
};

struct SStationSummary {
    std::string station;  // "" where the records do not say
    SGroupSummary counts;
    std::vector<SPortSummary> ports;
};

struct SFileRecords {
    std::string name;  // as given; "-" is standard input
    uint64_t records = 0;
};

// Boards that ended within one minute (UTC), by their `ended`.
struct SMinuteYield {
    int64_t minute = 0;  // minutes since 1970
    uint64_t boards = 0;
    uint64_t passed = 0;
};

struct SReportSummary {
    std::vector<SFileRecords> files;
    uint64_t records = 0;
    SGroupSummary total;
    std::vector<SStationSummary> stations;  // by name, ports by name, numbers by value
    std::vector<SReasonCount> portFailureReasons;
    std::vector<SReasonCount> refusalReasons;
    std::vector<SMinuteYield> yieldByMinute;                  // in time order
    std::vector<std::pair<uint64_t, uint64_t>> updateTimes;  // of all boards that passed, shortest first
    std::optional<int64_t> firstEndedMs, lastEndedMs;        // of all records
};

// A line that is no record, by file and line (1-based).
struct SLineError {
    std::string file;
    uint64_t line = 0;
    std::string why;
};

// Reads report files and sums up their records.
class CReportReader {
public:
    // A line longer than this is malformed: a record is well under a kilobyte.
    static constexpr size_t kMaxLineBytes = 1 << 20;
    // Line errors kept to be told; all are counted.
    static constexpr size_t kKeptErrors = 20;

    // Reads the file ("-": standard input) to its end. False, with the
    // system's text in `error`, when it cannot be opened or read; what was
    // read of it counts. A malformed line is no failure here: see Errors().
    bool ReadFile(const std::string& path, std::string* error);
    // Reads `text` as the whole of a file named `name`.
    void ReadText(std::string_view text, const std::string& name);

    // Told each of the first kKeptErrors malformed lines as it is met, so
    // that a report that has no end (a pipe a station still writes into, a
    // device) still says what is wrong with it.
    void TellErrors(std::function<void(const SLineError&)> tell) { m_tell = std::move(tell); }
    // The first kKeptErrors malformed lines, and how many there were.
    const std::vector<SLineError>& Errors() const { return m_errors; }
    uint64_t ErrorCount() const { return m_errorCount; }

    SReportSummary Summary() const;

private:
    struct SPortTally {
        uint64_t boards = 0, passed = 0, failed = 0, stopped = 0, portFailed = 0, refused = 0;
        CUpdateTimes passedTimes;
        std::map<std::string, uint64_t, std::less<>> failures;
    };
    struct SStationTally {
        std::map<std::string, SPortTally, std::less<>> ports;
    };

    void BeginFile(const std::string& name);
    // One line of the current file, without its line end.
    void ReadLine(std::string_view line);
    // Why the line is no record; "" when it was counted.
    std::string CountRecord(std::string_view line);
    void LineError(std::string why);
    SPortTally& Tally(std::string_view station, std::string_view port);

    record::CRunRecordReader m_records;
    std::vector<SFileRecords> m_files;
    uint64_t m_line = 0;
    std::map<std::string, SStationTally, std::less<>> m_stations;
    // The last record's port: a report's lines mostly come from few ports.
    SPortTally* m_lastTally = nullptr;
    std::string m_lastStation, m_lastPort;
    std::map<std::string, uint64_t, std::less<>> m_portFailureReasons, m_refusalReasons;
    std::map<int64_t, SMinuteYield> m_minutes;
    SMinuteYield* m_lastMinute = nullptr;
    std::optional<int64_t> m_firstEndedMs, m_lastEndedMs;
    std::string m_reasonScratch;
    std::vector<SLineError> m_errors;
    uint64_t m_errorCount = 0;
    std::function<void(const SLineError&)> m_tell;
};

}  // namespace vantix::report
