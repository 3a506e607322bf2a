#include "record/report_sink.h"

#include "record/record_file.h"

namespace vantix::record {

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
