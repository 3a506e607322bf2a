#pragma once
// A file that takes one record per line and never holds part of one: each
// line is appended with a single write, so that another writer or a kill
// cannot land inside it, and a write that falls short (a full disk) is cut
// back to where the file ended before.

#include <cstdint>
#include <string>
#include <string_view>

namespace vantix::record {

class CRecordFile {
public:
    CRecordFile() = default;
    ~CRecordFile();
    CRecordFile(const CRecordFile&) = delete;
    CRecordFile& operator=(const CRecordFile&) = delete;

    // Opens (creating it) for appending; false with the system's text in `error`.
    // With `onlyNew`, a file that is there already is not opened: `existed` says so.
    // A name that leads to a fifo, a socket or a device other than a terminal
    // (or the file standard output writes to) is refused at once, with why:
    // it keeps no record, and a fifo without a reader would wait without end.
    bool Open(const std::string& path, std::string* error, bool onlyNew = false, bool* existed = nullptr);
    // Standard output; a pipe takes a short line whole as well.
    bool OpenStandardOutput();
    // Appends `line` whole, or not at all: false, with the system's text in
    // `error`, when it was not written.
    bool AppendWhole(std::string_view line, std::string* error);

private:
    void Close();

    intptr_t m_handle = -1;
    bool m_owned = false;
};

}  // namespace vantix::record
