#include "cli/run_report.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "cli/json_text.h"
#include "cli/file_open.h"
#include "vantix_version.h"

namespace vantix::cli {

const char* ProgramVersion() { return VANTIX_VERSION; }

std::string IsoTimeText(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() % 1000;
    std::tm utc{};
#if defined(_WIN32)
    gmtime_s(&utc, &seconds);
#else
    gmtime_r(&seconds, &utc);
#endif
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms));
    return text;
}

std::string RunRecordJson(const SRunRecord& r)
{
    CJsonObject json;
    json.Add("program", "vantix").Add("version", ProgramVersion());
    json.Add("port", r.port).Add("board", uint64_t{r.board}).Add("image", r.image);
    // An unset value is written as null, not left out, so each record has the same members; a set
    // size of 0 still appears as 0.
    if (r.imageSize) json.Add("image_size", uint64_t{*r.imageSize});
    else json.AddNull("image_size");
    if (r.imageCrc) {
        // Padded to eight hex digits and stored as a string: 0x1A2B becomes 00001A2B.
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
    return json.Text();
}

bool CReportSink::Open(const std::string& path)
{
    if (path == "-") {
        m_file = stdout;
        return true;
    }
    m_file = OpenFileUtf8(path, "ab");
    m_owned = m_file != nullptr;
    return m_owned;
}

CReportSink::~CReportSink()
{
    if (m_owned) std::fclose(m_file);
}

void CReportSink::Write(const SRunRecord& record)
{
    const std::string line = RunRecordJson(record) + "\n";
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_file || m_lost) return;
    if (std::fwrite(line.data(), 1, line.size(), m_file) != line.size() || std::fflush(m_file) != 0) m_lost = true;
}

bool CReportSink::Lost() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_lost;
}

}  // namespace vantix::cli
