#include "record/run_record.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "record/json_text.h"
#include "record/record_file.h"
#include "vantix_version.h"

namespace vantix::record {

const char* ProgramVersion() { return VANTIX_VERSION; }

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
    json.Add("program", "vantix").Add("version", ProgramVersion());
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

namespace {

class CFileLines : public IRecordLines {
public:
    bool Open(const std::string& path, std::string* error)
    {
        return path == "-" ? m_file.OpenStandardOutput() : m_file.Open(path, error);
    }
    bool AppendWhole(std::string_view line, std::string* error) override { return m_file.AppendWhole(line, error); }

private:
    CRecordFile m_file;
};

}  // namespace

bool CReportSink::Open(const std::string& path, std::string* error)
{
    auto lines = std::make_unique<CFileLines>();
    if (!lines->Open(path, error)) return false;
    OpenOn(std::move(lines));
    return true;
}

void CReportSink::OpenOn(std::unique_ptr<IRecordLines> lines)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_lines = std::move(lines);
}

bool CReportSink::WriteKeptLocked()
{
    while (!m_kept.empty()) {
        if (!m_lines->AppendWhole(m_kept.front() + "\n", &m_error)) return false;
        m_kept.pop_front();
    }
    return true;
}

void CReportSink::Write(const SRunRecord& record)
{
    std::string line = RunRecordJson(record);
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_lines) return;
    const bool wasHealthy = m_kept.empty();
    m_kept.push_back(std::move(line));
    if (WriteKeptLocked()) return;
    if (wasHealthy && m_trouble) m_trouble(m_error, m_kept.size());
}

bool CReportSink::WriteKept()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_lines || m_kept.empty()) return true;
    const size_t kept = m_kept.size();
    if (!WriteKeptLocked()) return false;
    if (m_trouble) m_trouble("", kept);
    return true;
}

bool CReportSink::Healthy() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_kept.empty();
}

std::vector<std::string> CReportSink::Kept() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return {m_kept.begin(), m_kept.end()};
}

}  // namespace vantix::record
