#pragma once
// The files of vantix report: a report read as it is, byte for byte (no
// text mode that would end a file at a Ctrl-Z or change its line ends), and
// a page written whole or not at all.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantix::report {

class CReportInput {
public:
    CReportInput() = default;
    ~CReportInput();
    CReportInput(const CReportInput&) = delete;
    CReportInput& operator=(const CReportInput&) = delete;

    // `path` is UTF-8; "-" is standard input. A report that a station is
    // still appending to opens too. False, with the system's text in
    // `error`, when it cannot be opened.
    bool Open(const std::string& path, std::string* error);
    // Reads up to `size` bytes: how many, 0 at the end, -1 on an error
    // (the system's text in `error`).
    int64_t Read(char* data, size_t size, std::string* error);

private:
    intptr_t m_handle = -1;
    bool m_owned = false;
};

// Makes `text` the whole content of the file `path`: written to a new file
// beside it that then takes its name, so that a failure leaves whatever
// was there before. Only a regular file, or a name not taken, is replaced
// so: a terminal, a character device or a fifo (one that a program reads)
// is written through; a symbolic link is followed to what it leads to; a
// folder, a disk and the like are refused. False, with why in `error`.
bool WriteWholeFile(const std::string& path, std::string_view text, std::string* error);

}  // namespace vantix::report
