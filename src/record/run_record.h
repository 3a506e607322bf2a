#pragma once
// A station's record of one update run (`vantix update --report`): one JSON
// object on a line of its own, so that a station's results can be appended
// to one file and read back line by line. The members, the result words and
// the time form are written and read here and nowhere else; docs/report.md
// and docs/report-record.schema.json document them.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "record/flat_json.h"

namespace vantix::record {

// The program's version, as `vantix --version` and the records give it.
const char* ProgramVersion();

// The records' format, which a record says in its "format" member. A member
// added leaves it as it is (readers pass over members they do not know); a
// member that changes its meaning or goes away makes it the next number, so
// that a reader can tell a record it would misread. Earlier records have none.
inline constexpr uint64_t kRecordFormat = 1;

struct SRunRecord {
    std::string station;     // the station's name (the host name unless set)
    std::string operatorName;  // who is logged in where the station runs
    std::string port;
    uint32_t board = 1;      // 1 for the first board on the port
    std::optional<std::string> serial;  // the board's serial number, when the station asks for it
    std::string image;       // the file as named on the command line
    std::optional<uint32_t> imageSize;  // the bytes sent (the flat image); unset when it was not loaded
    std::optional<uint32_t> imageCrc;   // the image CRC the log shows
    std::string target;      // the target-port bytes as given
    std::string result;      // RecordResultWord(): "succeeded", "failed", "stopped", "refused", "port failed"
    // Where a run that did not succeed ended, and why, in words.
    std::optional<std::string> stage;   // "image check", "link", "erase", "data", "stop"
    std::optional<uint32_t> packet;     // in the data stage, the 1-based packet
    std::optional<uint8_t> code;        // the boot loader's failing code
    std::string reason;
    uint64_t bytesAcknowledged = 0;
    // The update proper: from the boot loader's answer to the link (or, where
    // it never answered, the run's end) to the run's end. The wait for the
    // board before it is kept apart, so that cycle times are the update's.
    std::chrono::system_clock::time_point started;
    std::chrono::system_clock::time_point ended;
    uint32_t waitedMs = 0;
    std::optional<std::string> logFile;  // the board's own log, when the station keeps one
};

// How a record's run ended, and the word a record holds for it.
enum class RecordResult : uint8_t { Succeeded, Failed, Stopped, Refused, PortFailed };
// "succeeded", "failed", "stopped", "refused", "port failed".
const char* RecordResultWord(RecordResult result);
// The result a record's word names; none for any other word.
std::optional<RecordResult> RecordResultOf(std::string_view word);

// The update's times from a run's outcome, given when the station began to
// wait for the board: `started` after the wait, `waitedMs` before it.
void SetRecordTimes(SRunRecord& record, std::chrono::system_clock::time_point waitBegan,
                    std::chrono::system_clock::time_point ended, uint32_t runMs, uint32_t linkedAfterMs);

// The record as one line of JSON, without the line end.
std::string RunRecordJson(const SRunRecord& record);
// A record's time: milliseconds since 1970, UTC.
using RecordTime = std::chrono::sys_time<std::chrono::milliseconds>;
// The times a record can hold. The writer reads the system clock, which
// counts nanoseconds since 1970 in 64 bits: no station's clock gives a time
// before 1970 or one after 2262-04-11T23:47:16.854Z.
inline constexpr RecordTime kEarliestRecordTime{};
inline constexpr RecordTime kLatestRecordTime = std::chrono::sys_days{std::chrono::year{2262} / 4 / 11} +
                                                std::chrono::hours(23) + std::chrono::minutes(47) +
                                                std::chrono::seconds(16) + std::chrono::milliseconds(854);
static_assert(std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::time_point::max()) >=
                  kLatestRecordTime,
              "the system clock holds every time a record can hold");

// "2026-12-16T13:40:01.123Z": UTC, to the millisecond.
std::string IsoTimeText(RecordTime time);
inline std::string IsoTimeText(std::chrono::system_clock::time_point time)
{
    return IsoTimeText(std::chrono::floor<std::chrono::milliseconds>(time));
}
// "2026-12-16T13:40:01.123Z" as milliseconds since 1970 (UTC), any year of
// four digits; none for text of any other form.
std::optional<int64_t> ParseIsoTime(std::string_view text);

// What a summary takes from one record line. The views point into the line
// and into the reader, and stay valid until its next Read.
struct SRecordLine {
    std::string_view station;  // "" where the record does not say
    std::string_view port;
    RecordResult result = RecordResult::Succeeded;
    std::string_view reason;   // of a record that did not succeed
    int64_t startedMs = 0;     // since 1970, UTC
    int64_t endedMs = 0;
    uint64_t updateMs = 0;
};

// Reads record lines back, strictly, since a summary made from a line it
// misread would be wrong without saying so; fast enough for a shift's
// millions of lines. Records of earlier versions (without format, station,
// update_ms and the like) are read too, and members it does not know are
// left alone, so that records of later versions with more members count; a
// record of a later format is refused.
class CRunRecordReader {
public:
    // "" when `line` is a record, which Record() then holds; else why it is none.
    std::string Read(std::string_view line);
    const SRecordLine& Record() const { return m_record; }

private:
    CFlatJsonReader m_json;
    SRecordLine m_record;
};

}  // namespace vantix::record
