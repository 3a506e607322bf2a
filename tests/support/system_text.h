#pragma once
// The system's own words for an error code, as the channel passes them on
// (without the full stop or line break that ends them), and the error a
// pseudo-terminal gives a program that drives its modem lines.

#include <string>

namespace vantix::test {

// strerror natively; FormatMessage on Windows.
std::string SystemErrorText(int code);

// ENOTTY natively (Linux has no modem lines on a pseudo-terminal);
// ERROR_NOT_SUPPORTED from EscapeCommFunction on a COM port that Wine maps
// to one.
int NoModemLinesError();

}  // namespace vantix::test
