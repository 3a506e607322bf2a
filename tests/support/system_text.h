#pragma once
// The system's own words for an error code, as the channel passes them on
// (without the full stop or line break that ends them), and the error a
// pseudo-terminal gives a program that drives its modem lines.

#include <string>

namespace vantix::test {

// strerror natively; FormatMessage on Windows.
std::string SystemErrorText(int code);

// The code of an open of a file that does not exist: ENOENT natively,
// ERROR_FILE_NOT_FOUND on Windows.
int FileNotFoundError();

// ENOTTY natively (Linux has no modem lines on a pseudo-terminal);
// ERROR_NOT_SUPPORTED from EscapeCommFunction on a COM port that Wine maps
// to one.
int NoModemLinesError();

}  // namespace vantix::test
