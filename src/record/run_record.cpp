#include "record/run_record.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>

#include "record/json_text.h"
#include "vantix_version.h"

namespace vantix::record {

const char* ProgramVersion() { return VANTIX_VERSION; }

namespace {

struct SResultWord {
    RecordResult result;
    const char* word;
};

constexpr SResultWord kResultWords[] = {
    {RecordResult::Succeeded, "succeeded"}, {RecordResult::Failed, "failed"},
    {RecordResult::Stopped, "stopped"},     {RecordResult::Refused, "refused"},
    {RecordResult::PortFailed, "port failed"},
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whole milliseconds, as the writer writes them.
std::optional<uint64_t> WholeNumber(std::string_view text)
{
    if (text.empty() || text.size() > 19) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (!IsDigit(c)) return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

}  // namespace

const char* RecordResultWord(RecordResult result)
{
    for (const SResultWord& r : kResultWords)
        if (r.result == result) return r.word;
    return "";
}

std::optional<RecordResult> RecordResultOf(std::string_view word)
{
    for (const SResultWord& r : kResultWords)
        if (word == r.word) return r.result;
    return std::nullopt;
}

std::string IsoTimeText(RecordTime time)
{
    const auto day = std::chrono::floor<std::chrono::days>(time);
    const std::chrono::year_month_day date(day);
    const std::chrono::hh_mm_ss clock(time - day);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return text;
}

std::optional<int64_t> ParseIsoTime(std::string_view t)
{
    // 2026-12-16T13:40:01.123Z
    static const char kForm[] = "dddd-dd-ddTdd:dd:dd.dddZ";
    if (t.size() != sizeof kForm - 1) return std::nullopt;
    for (size_t i = 0; i < t.size(); ++i)
        if (kForm[i] == 'd' ? !IsDigit(t[i]) : t[i] != kForm[i]) return std::nullopt;
    const auto number = [&](size_t at, size_t digits) {
        unsigned value = 0;
        for (size_t i = 0; i < digits; ++i) value = value * 10 + static_cast<unsigned>(t[at + i] - '0');
        return value;
    };
    const std::chrono::year_month_day date(std::chrono::year(static_cast<int>(number(0, 4))),
                                           std::chrono::month(number(5, 2)), std::chrono::day(number(8, 2)));
    const unsigned hour = number(11, 2), minute = number(14, 2), second = number(17, 2), ms = number(20, 3);
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    const RecordTime time = std::chrono::sys_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
                            std::chrono::seconds(second) + std::chrono::milliseconds(ms);
    return time.time_since_epoch().count();
}

void SetRecordTimes(SRunRecord& record, std::chrono::system_clock::time_point waitBegan,
                    std::chrono::system_clock::time_point ended, uint32_t runMs, uint32_t linkedAfterMs)
{
    using std::chrono::milliseconds;
    const uint32_t updateMs = linkedAfterMs && linkedAfterMs <= runMs ? runMs - linkedAfterMs : 0;
    record.ended = ended;
    record.started = std::max(waitBegan, ended - milliseconds(updateMs));
    record.waitedMs = static_cast<uint32_t>(
        std::chrono::duration_cast<milliseconds>(record.started - waitBegan).count());
}

std::string RunRecordJson(const SRunRecord& r)
{
    using std::chrono::milliseconds;
    CJsonObject json;
    json.Add("program", "vantix").Add("version", ProgramVersion()).Add("format", kRecordFormat);
    json.Add("station", r.station).Add("operator", r.operatorName);
    json.Add("port", r.port).Add("board", uint64_t{r.board});
    if (r.serial) json.Add("serial", *r.serial);
    else json.AddNull("serial");
    json.Add("image", r.image);
    if (r.imageSize) json.Add("image_size", uint64_t{*r.imageSize});
    else json.AddNull("image_size");
    if (r.imageCrc) {
        char crc[16];
        std::snprintf(crc, sizeof crc, "%08X", static_cast<unsigned>(*r.imageCrc));
        json.Add("image_crc", crc);
    } else {
        json.AddNull("image_crc");
    }
    json.Add("target", r.target).Add("result", r.result);
    if (r.stage) json.Add("stage", *r.stage);
    else json.AddNull("stage");
    if (r.packet) json.Add("packet", uint64_t{*r.packet});
    else json.AddNull("packet");
    if (r.code) {
        char code[4];
        std::snprintf(code, sizeof code, "%02X", static_cast<unsigned>(*r.code));
        json.Add("code", code);
    } else {
        json.AddNull("code");
    }
    if (r.reason.empty()) json.AddNull("reason");
    else json.Add("reason", r.reason);
    json.Add("bytes_acknowledged", r.bytesAcknowledged);
    json.Add("started", IsoTimeText(r.started)).Add("ended", IsoTimeText(r.ended));
    const auto updateMs = std::chrono::duration_cast<milliseconds>(r.ended - r.started).count();
    json.Add("waited_ms", uint64_t{r.waitedMs}).Add("update_ms", static_cast<uint64_t>(std::max<int64_t>(updateMs, 0)));
    if (r.logFile) json.Add("log", *r.logFile);
    else json.AddNull("log");
    return json.Text();
}

std::string CRunRecordReader::Read(std::string_view line)
{
    if (!m_json.Read(line)) return "not a JSON object: " + m_json.Error();
    // The members a summary needs; any other is left alone, so that records
    // of later versions with more members count too.
    const SJsonMember *program = nullptr, *format = nullptr, *station = nullptr, *port = nullptr, *result = nullptr,
                      *reason = nullptr, *started = nullptr, *ended = nullptr, *updateMs = nullptr;
    for (const SJsonMember& m : m_json.Members()) {
        const SJsonMember** slot = nullptr;
        switch (m.key.size()) {
        case 4: slot = m.key == "port" ? &port : nullptr; break;
        case 5: slot = m.key == "ended" ? &ended : nullptr; break;
        case 6:
            slot = m.key == "result"   ? &result
                   : m.key == "reason" ? &reason
                   : m.key == "format" ? &format
                                       : nullptr;
            break;
        case 7:
            slot = m.key == "program"   ? &program
                   : m.key == "station" ? &station
                   : m.key == "started" ? &started
                                        : nullptr;
            break;
        case 9: slot = m.key == "update_ms" ? &updateMs : nullptr; break;
        default: break;
        }
        if (!slot) continue;
        // Which of two would count is anyone's guess: neither does.
        if (*slot) return "'" + std::string(m.key) + "' is given twice";
        *slot = &m;
    }
    const auto isString = [](const SJsonMember* m) { return m && m->kind == JsonKind::String; };
    if (!isString(program) || program->value != "vantix") return "not a vantix record: no \"program\": \"vantix\"";
    if (format) {
        // A format this reader does not know may mean other things by the
        // members it reads: counting it would be a guess.
        const std::optional<uint64_t> number =
            format->kind == JsonKind::Number ? WholeNumber(format->value) : std::nullopt;
        if (!number || *number == 0) return "'format' is not a whole number from 1 on";
        if (*number > kRecordFormat)
            return "a record of format " + std::string(format->value) + ", which this vantix does not read (format " +
                   std::to_string(kRecordFormat) + " and earlier records without one)";
    }
    if (station && station->kind != JsonKind::String) return "'station' is not a string";
    if (!isString(port) || port->value.empty()) return "no 'port' (a string that names the port)";
    if (!isString(result)) return "no 'result'";

    const std::optional<RecordResult> kind = RecordResultOf(result->value);
    if (!kind) {
        std::string words;
        for (const SResultWord& r : kResultWords) words += (words.empty() ? "" : ", ") + std::string(r.word);
        return "'result' is none of " + words;
    }
    if (*kind != RecordResult::Succeeded && !isString(reason))
        return "a record that did not succeed without its 'reason'";

    if (!isString(started) || !isString(ended)) return "no 'started' and 'ended' times";
    const std::optional<int64_t> startedMs = ParseIsoTime(started->value);
    const std::optional<int64_t> endedMs = ParseIsoTime(ended->value);
    if (!startedMs || !endedMs) return "'started' or 'ended' is no UTC time of the form 2026-12-16T13:40:01.123Z";
    // No station's clock gives other times, and a summary of them would be
    // nonsense; it could not even say them.
    for (const auto& [name, member, ms] :
         {std::tuple("started", started, *startedMs), std::tuple("ended", ended, *endedMs)})
        if (ms < kEarliestRecordTime.time_since_epoch().count() || ms > kLatestRecordTime.time_since_epoch().count())
            return std::string("'") + name + "' " + std::string(member->value) +
                   " is no time a station's clock gives: a record's times lie from " +
                   IsoTimeText(kEarliestRecordTime) + " to " + IsoTimeText(kLatestRecordTime);
    uint64_t updateTime = 0;
    if (updateMs) {
        const std::optional<uint64_t> ms =
            updateMs->kind == JsonKind::Number ? WholeNumber(updateMs->value) : std::nullopt;
        if (!ms) return "'update_ms' is not a whole number of milliseconds";
        updateTime = *ms;
    } else {
        // Earlier records: the writer's own rule for update_ms.
        updateTime = static_cast<uint64_t>(std::max<int64_t>(*endedMs - *startedMs, 0));
    }

    m_record.station = station ? station->value : std::string_view();
    m_record.port = port->value;
    m_record.result = *kind;
    m_record.reason = *kind != RecordResult::Succeeded ? reason->value : std::string_view();
    m_record.startedMs = *startedMs;
    m_record.endedMs = *endedMs;
    m_record.updateMs = updateTime;
    return {};
}

}  // namespace vantix::record
