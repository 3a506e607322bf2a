/*
 * Turns report text into counts and the counts into a summary. ReadFile() and ReadText() cut their
 * input into lines, ReadLine() sets blank and overlong ones aside, and CountRecord() adds each
 * good record to the tally of its station and port, to its minute and to the reason counts.
 * Summary() then merges the port tallies into stations and the stations into a total, and can be
 * asked between files since it changes nothing. BeginFile() has to come before the first line of
 * an input, because records and errors are booked on the last entry of m_files.
 */
#include "report/report_summary.h"

#include <algorithm>
#include <cstring>

#include "record/run_record.h"
#include "report/report_files.h"

namespace vantix::report {

namespace {

// Read in large pieces: a shift's report is hundreds of megabytes.
constexpr size_t kReadBytes = 4 << 20;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// After a word that numbers things (a packet, a board) at the end of `out`.
bool AfterNumberedWord(const std::string& out)
{
    for (std::string_view word : {std::string_view("packet "), std::string_view("board ")}) {
        if (out.size() < word.size() || std::string_view(out).substr(out.size() - word.size()) != word) continue;
        const size_t at = out.size() - word.size();
        // A letter before the word means it is the tail of a longer one: "board 3" is numbered,
        // "keyboard 3" keeps its 3.
        if (at == 0 || !IsLetter(out[at - 1])) return true;
    }
    return false;
}

// The test looks back at what was already written, so `out` has to be empty on entry. "packet 12:
// code 04" becomes "packet N: code 04": the whole run 12 gives one N, while 04 follows neither
// word and stays.
void AppendReasonGroup(std::string& out, std::string_view reason)
{
    for (size_t i = 0; i < reason.size();) {
        if (IsDigit(reason[i]) && AfterNumberedWord(out)) {
            while (i < reason.size() && IsDigit(reason[i])) ++i;
            out += 'N';
        } else {
            out += reason[i++];
        }
    }
}

// COM9 before COM10: runs of digits compare as numbers.
bool NaturalLess(std::string_view a, std::string_view b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            size_t ie = i, je = j;
            while (ie < a.size() && IsDigit(a[ie])) ++ie;
            while (je < b.size() && IsDigit(b[je])) ++je;
            std::string_view na = a.substr(i, ie - i), nb = b.substr(j, je - j);
            while (na.size() > 1 && na[0] == '0') na.remove_prefix(1);
            while (nb.size() > 1 && nb[0] == '0') nb.remove_prefix(1);
            // With leading zeros gone, the longer run is the larger number: for COM9 and COM10 the
            // runs "9" and "10" differ in length, so 9 comes first. Nothing is converted, so a run
            // of any length cannot overflow.
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = ie;
            j = je;
        } else {
            // Compared as unsigned bytes, so that bytes of UTF-8 text above 127 sort after ASCII
            // whether or not char is signed.
            if (a[i] != b[j]) return static_cast<uint8_t>(a[i]) < static_cast<uint8_t>(b[j]);
            ++i;
            ++j;
        }
    }
    // One name is used up here, and the one with nothing left comes first. If both are, they
    // differ at most in leading zeros, as COM07 and COM7 do; the plain comparison then gives them
    // a fixed order instead of calling them equal.
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
    return a < b;
}

std::vector<SReasonCount> ByCount(const std::map<std::string, uint64_t, std::less<>>& counts)
{
    std::vector<SReasonCount> out;
    out.reserve(counts.size());
    for (const auto& [reason, count] : counts) out.push_back({reason, count});
    // The map hands the reasons over in byte order and the stable sort keeps that among equal
    // counts, so the same records always list the same way.
    std::stable_sort(out.begin(), out.end(),
                     [](const SReasonCount& a, const SReasonCount& b) { return a.count > b.count; });
    return out;
}

}  // namespace

void CUpdateTimes::Add(uint64_t ms, uint64_t count)
{
    m_counts[ms] += count;
    m_count += count;
}

void CUpdateTimes::Merge(const CUpdateTimes& other)
{
    for (const auto& [ms, count] : other.m_counts) Add(ms, count);
}

std::vector<std::pair<uint64_t, uint64_t>> CUpdateTimes::Sorted() const
{
    std::vector<std::pair<uint64_t, uint64_t>> out(m_counts.begin(), m_counts.end());
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<uint64_t> NearestRankPercentile(const std::vector<std::pair<uint64_t, uint64_t>>& sorted,
                                              uint64_t count, unsigned percent)
{
    if (count == 0) return std::nullopt;
    // The rank: ceil(percent / 100 * count), at least the first.
    const uint64_t rank = std::max<uint64_t>(1, (count * percent + 99) / 100);
    uint64_t seen = 0;
    // Walks the counts until the rank is covered. With 100 ms three times and 200 ms once, the
    // median's rank is (4 * 50 + 99) / 100 = 2, reached at 100 ms; the 95th percentile's is (4 *
    // 95 + 99) / 100 = 4, reached at 200 ms.
    for (const auto& [ms, times] : sorted) {
        seen += times;
        if (seen >= rank) return ms;
    }
    return sorted.empty() ? std::nullopt : std::optional<uint64_t>(sorted.back().first);
}

std::string ReasonGroup(std::string_view reason)
{
    std::string out;
    AppendReasonGroup(out, reason);
    return out;
}

void CReportReader::BeginFile(const std::string& name)
{
    m_files.push_back({name, 0});
    m_line = 0;
}

bool CReportReader::ReadFile(const std::string& path, std::string* error)
{
    CReportInput input;
    // Opened before BeginFile(), so a file that cannot be opened does not appear among the
    // summary's files.
    if (!input.Open(path, error)) return false;
    BeginFile(path);
    // Lines are cut out of the buffer where they stand; a line that does
    // not end within kMaxLineBytes is told once and passed over to its end.
    std::string buffer(kReadBytes + kMaxLineBytes, '\0');
    // Bytes of an unfinished line carried to the front of the buffer. It is at most kMaxLineBytes
    // before each read, so a further kReadBytes always fits behind it.
    size_t filled = 0;
    bool passingOver = false;
    for (;;) {
        const int64_t got = input.Read(buffer.data() + filled, kReadBytes, error);
        if (got < 0) return false;
        if (got == 0) break;
        const size_t end = filled + static_cast<size_t>(got);
        size_t begin = 0;
        while (const void* found = std::memchr(buffer.data() + begin, '\n', end - begin)) {
            const size_t at = static_cast<size_t>(static_cast<const char*>(found) - buffer.data());
            // This line end closes the overlong line, which was counted and told when it was given
            // up; only the flag is cleared.
            if (passingOver) passingOver = false;
            else ReadLine(std::string_view(buffer.data() + begin, at - begin));
            begin = at + 1;
        }
        // The rest has no line end yet and is already too long. The line is numbered here because
        // ReadLine() will not see it, and later line numbers would otherwise be one short.
        if (!passingOver && end - begin > kMaxLineBytes) {
            ++m_line;
            LineError("a line longer than " + std::to_string(kMaxLineBytes >> 20) + " MiB: no record");
            passingOver = true;
        }
        if (passingOver) {
            filled = 0;
        } else {
            // The unfinished line may overlap its new place, hence memmove and not memcpy.
            std::memmove(buffer.data(), buffer.data() + begin, end - begin);
            filled = end - begin;
        }
    }
    // The last line may lack its end.
    if (filled > 0 && !passingOver) ReadLine(std::string_view(buffer.data(), filled));
    return true;
}

void CReportReader::ReadText(std::string_view text, const std::string& name)
{
    BeginFile(name);
    while (!text.empty()) {
        const size_t end = text.find('\n');
        // Without a line end `end` is npos and substr takes all that is left. Text that ends in a
        // line end leaves nothing, so no extra empty line is read.
        ReadLine(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

void CReportReader::LineError(std::string why)
{
    ++m_errorCount;
    // Past the limit an error is only counted: it is neither kept nor passed to m_tell.
    if (m_errors.size() >= kKeptErrors) return;
    m_errors.push_back({m_files.back().name, m_line, std::move(why)});
    if (m_tell) m_tell(m_errors.back());
}

void CReportReader::ReadLine(std::string_view line)
{
    // Notepad and the like put a byte order mark before UTF-8 text, as a
    // station file may have one too.
    if (m_line == 0 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    // Counted before any check, so blank and malformed lines have numbers too and an error names
    // the line an editor shows.
    ++m_line;
    // Still needed after ReadFile()'s own check: an overlong line whose end lies in the same
    // buffer comes here whole, as do the lines of ReadText().
    if (line.size() > kMaxLineBytes) {
        LineError("a line longer than " + std::to_string(kMaxLineBytes >> 20) + " MiB: no record");
        return;
    }
    // A blank line holds no record (the end of a file, an editor's doing).
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) return;
    std::string why = CountRecord(line);
    if (why.empty()) ++m_files.back().records;
    else LineError(std::move(why));
}

CReportReader::SPortTally& CReportReader::Tally(std::string_view station, std::string_view port)
{
    // The pointer stays good because a std::map does not move its entries when others are added,
    // and none are removed. The null test matters for the first record: an empty station and port
    // would match the empty m_lastStation and m_lastPort.
    if (m_lastTally && station == m_lastStation && port == m_lastPort) return *m_lastTally;
    auto stationAt = m_stations.find(station);
    if (stationAt == m_stations.end()) stationAt = m_stations.emplace(std::string(station), SStationTally{}).first;
    auto& ports = stationAt->second.ports;
    auto portAt = ports.find(port);
    if (portAt == ports.end()) portAt = ports.emplace(std::string(port), SPortTally{}).first;
    m_lastStation.assign(station);
    m_lastPort.assign(port);
    m_lastTally = &portAt->second;
    return portAt->second;
}

std::string CReportReader::CountRecord(std::string_view line)
{
    std::string why = m_records.Read(line);
    // Returns before any tally is touched, so a malformed line leaves no trace in the counts.
    if (!why.empty()) return why;
    const record::SRecordLine& record = m_records.Record();
    using record::RecordResult;

    // The record is good: count it.
    m_firstEndedMs = m_firstEndedMs ? std::min(*m_firstEndedMs, record.endedMs) : record.endedMs;
    m_lastEndedMs = m_lastEndedMs ? std::max(*m_lastEndedMs, record.endedMs) : record.endedMs;
    SPortTally& tally = Tally(record.station, record.port);
    const auto reasonGroup = [&]() -> const std::string& {
        // One string is reused for all records. It must be cleared first, and the returned
        // reference holds only until the next call.
        m_reasonScratch.clear();
        if (record.reason.empty()) m_reasonScratch = "(no reason given)";
        else AppendReasonGroup(m_reasonScratch, record.reason);
        return m_reasonScratch;
    };
    const auto countIn = [](std::map<std::string, uint64_t, std::less<>>& counts, const std::string& key) {
        const auto at = counts.find(key);
        if (at != counts.end()) ++at->second;
        else counts.emplace(key, 1);
    };
    if (record.result == RecordResult::PortFailed) {
        ++tally.portFailed;
        countIn(m_portFailureReasons, reasonGroup());
        return {};
    }
    if (record.result == RecordResult::Refused) {
        ++tally.refused;
        countIn(m_refusalReasons, reasonGroup());
        return {};
    }
    ++tally.boards;
    // Division rounds toward zero, so times before 1970 are shifted to round down: -1 ms gives
    // -60000 / 60000 = -1, not minute 0.
    const int64_t minute = (record.endedMs >= 0 ? record.endedMs : record.endedMs - 59999) / 60000;
    if (!m_lastMinute || m_lastMinute->minute != minute) {
        auto [at, added] = m_minutes.try_emplace(minute);
        // A new entry starts with minute 0 and needs its key written in; for an existing one this
        // changes nothing.
        at->second.minute = minute;
        m_lastMinute = &at->second;
    }
    ++m_lastMinute->boards;
    if (record.result == RecordResult::Succeeded) {
        ++tally.passed;
        ++m_lastMinute->passed;
        tally.passedTimes.Add(record.updateMs);
        return {};
    }
    // Each result not handled above ends here, which keeps passed plus failed equal to boards.
    ++tally.failed;
    if (record.result == RecordResult::Stopped) ++tally.stopped;
    countIn(tally.failures, reasonGroup());
    return {};
}

namespace {

struct SMergedTally {
    uint64_t boards = 0, passed = 0, failed = 0, stopped = 0, portFailed = 0, refused = 0;
    CUpdateTimes passedTimes;
    std::map<std::string, uint64_t, std::less<>> failures;
};

// A template because it takes both the reader's port tally, a private type that cannot be named
// here, and another SMergedTally when stations go into the total.
template <typename Tally>
void MergeInto(SMergedTally& into, const Tally& tally)
{
    into.boards += tally.boards;
    into.passed += tally.passed;
    into.failed += tally.failed;
    into.stopped += tally.stopped;
    into.portFailed += tally.portFailed;
    into.refused += tally.refused;
    into.passedTimes.Merge(tally.passedTimes);
    for (const auto& [reason, count] : tally.failures) into.failures[reason] += count;
}

SGroupSummary GroupOf(const SMergedTally& tally, std::vector<std::pair<uint64_t, uint64_t>>* times = nullptr)
{
    SGroupSummary group;
    group.boards = tally.boards;
    group.passed = tally.passed;
    group.failed = tally.failed;
    group.stopped = tally.stopped;
    group.portFailed = tally.portFailed;
    group.refused = tally.refused;
    // In whole tenths of a percent: 2 of 3 boards give 2000 / 3 = 666, shown as 66.6. Without
    // boards the yield stays unset, which also avoids dividing by zero.
    if (tally.boards) group.yieldPermille = tally.passed * 1000 / tally.boards;
    const std::vector<std::pair<uint64_t, uint64_t>> sorted = tally.passedTimes.Sorted();
    group.medianMs = NearestRankPercentile(sorted, tally.passedTimes.Count(), 50);
    group.p95Ms = NearestRankPercentile(sorted, tally.passedTimes.Count(), 95);
    group.failures = ByCount(tally.failures);
    if (times) *times = sorted;
    return group;
}

}  // namespace

SReportSummary CReportReader::Summary() const
{
    SReportSummary summary;
    summary.files = m_files;
    // Port failures and refusals are records too, so this can be more than the total's boards.
    for (const SFileRecords& file : m_files) summary.records += file.records;
    SMergedTally total;
    for (const auto& [stationName, station] : m_stations) {
        SStationSummary s;
        s.station = stationName;
        SMergedTally all;
        for (const auto& [portName, port] : station.ports) {
            SMergedTally one;
            MergeInto(one, port);
            s.ports.push_back({portName, GroupOf(one)});
            // The tallies are merged, not the finished summaries: a station's median has to come
            // from all its times and cannot be had from its ports' medians.
            MergeInto(all, port);
        }
        // The map's byte order puts COM10 before COM9, so the ports are sorted again by number.
        std::sort(s.ports.begin(), s.ports.end(),
                  [](const SPortSummary& a, const SPortSummary& b) { return NaturalLess(a.port, b.port); });
        s.counts = GroupOf(all);
        MergeInto(total, all);
        summary.stations.push_back(std::move(s));
    }
    std::sort(summary.stations.begin(), summary.stations.end(),
              [](const SStationSummary& a, const SStationSummary& b) { return NaturalLess(a.station, b.station); });
    summary.total = GroupOf(total, &summary.updateTimes);
    summary.portFailureReasons = ByCount(m_portFailureReasons);
    summary.refusalReasons = ByCount(m_refusalReasons);
    // The map is keyed by minute, which gives time order. A minute in which no board ended has no
    // entry, so the list can have gaps.
    for (const auto& [minute, yield] : m_minutes) summary.yieldByMinute.push_back(yield);
    summary.firstEndedMs = m_firstEndedMs;
    summary.lastEndedMs = m_lastEndedMs;
    return summary;
}

}  // namespace vantix::report
