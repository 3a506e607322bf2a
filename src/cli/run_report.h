#pragma once
// The report of `vantix update --report`: one JSON object per update run, on
// a line of its own, so that a station's results can be appended to one file
// and read back line by line. The members are documented, with a schema, in
// docs/report.md and docs/report-record.schema.json.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

namespace vantix::cli {

// The program's version, as `vantix --version` and the records give it.
const char* ProgramVersion();

struct SRunRecord {
    std::string port;
    uint32_t board = 1;      // 1 for the first board on the port
    std::string image;       // the file as named on the command line
    std::optional<uint32_t> imageSize;  // the bytes sent (the flat image); unset when it was not loaded
    std::optional<uint32_t> imageCrc;   // the image CRC the log shows
    std::string target;      // the target-port bytes as given
    std::string result;      // "succeeded", "failed", "stopped", "refused", "port failed"
    // Where a run that did not succeed ended, and why, in words.
    std::optional<std::string> stage;   // "image check", "link", "erase", "data", "stop"
    std::optional<uint32_t> packet;     // in the data stage, the 1-based packet
    std::optional<uint8_t> code;        // the boot loader's failing code
    std::string reason;
    uint64_t bytesAcknowledged = 0;
    std::chrono::system_clock::time_point started;
    std::chrono::system_clock::time_point ended;
};

// The record as one line of JSON, without the line end.
std::string RunRecordJson(const SRunRecord& record);
// "2026-12-16T13:40:01.123Z": UTC, to the millisecond.
std::string IsoTimeText(std::chrono::system_clock::time_point time);

// Where the records go: a file opened for appending, or standard output.
// Runs on several ports write at once; each record is written whole.
class CReportSink {
public:
    // "-" is standard output. False, with errno kept, when the file cannot be opened.
    bool Open(const std::string& path);
    ~CReportSink();
    bool IsOpen() const { return m_file != nullptr; }
    void Write(const SRunRecord& record);
    // A record could not be written (a full disk, a reader gone).
    bool Lost() const;

private:
    std::FILE* m_file = nullptr;
    bool m_owned = false;
    bool m_lost = false;
    mutable std::mutex m_lock;
};

}  // namespace vantix::cli
