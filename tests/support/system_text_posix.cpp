/*
 * Gives the tests the C library's text for an errno value, less its final full stops, and two
 * expected codes.
 */
#include "support/system_text.h"

#include <cerrno>
#include <cstring>

namespace vantix::test {

std::string SystemErrorText(int code)
{
    std::string text = std::strerror(code);
    while (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

int FileNotFoundError() { return ENOENT; }

int NoModemLinesError() { return ENOTTY; }

}  // namespace vantix::test
