#pragma once
// Where a station's records go (`vantix update --report`): a file or
// standard output that several ports write to at once, each record a whole
// line, and the records it does not take yet kept in order.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "record/run_record.h"

namespace vantix::record {

// Where the report's lines land: one line appended whole, or not at all.
class IRecordLines {
public:
    virtual ~IRecordLines() = default;
    // False, with why in `error`, when the line was not written.
    virtual bool AppendWhole(std::string_view line, std::string* error) = 0;
};

// Where the records go: a file opened for appending, or standard output.
// Runs on several ports write at once; each record is written whole, in one
// write, or kept: a record that the file does not take (a full disk) waits,
// with every later one, until the file takes them again. A station takes no
// new board meanwhile; the records are what proves a board was updated.
class CReportSink {
public:
    // Told at once, on the writing thread: the file failed (`error` says
    // why), or took the kept records again (`error` empty).
    using Trouble = std::function<void(const std::string& error, size_t kept)>;

    // "-" is standard output. False, with the system's text in `error`, when
    // the file cannot be opened.
    bool Open(const std::string& path, std::string* error = nullptr);
    // Where the records go otherwise (tests).
    void OpenOn(std::unique_ptr<IRecordLines> lines);
    bool IsOpen() const { return m_lines != nullptr; }
    void OnTrouble(Trouble trouble) { m_trouble = std::move(trouble); }

    // Writes the record, after the records kept before it; keeps it when the file does not take it.
    void Write(const SRunRecord& record);
    // Writes the kept records if the file takes them now; true when none is kept.
    bool WriteKept();
    // No record is waiting to be written.
    bool Healthy() const;
    // The records not written, each a line of JSON without its end.
    std::vector<std::string> Kept() const;

private:
    // With m_lock held: writes the kept lines in order until one fails.
    bool WriteKeptLocked();

    std::unique_ptr<IRecordLines> m_lines;
    std::deque<std::string> m_kept;
    std::string m_error;  // of the last failed write
    Trouble m_trouble;
    mutable std::mutex m_lock;
};

}  // namespace vantix::record
