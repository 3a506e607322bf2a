#pragma once
// A run's log as the window's tests compare it with the command's.

#include <regex>
#include <string>

namespace vantix::test {

// The log without what differs from run to run: the run's number and time
// stamp, and the time spent.
inline std::string ComparableLog(const std::string& log)
{
    static const std::regex header(R"(\[\d\d\] : \d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
    static const std::regex spent(R"(Spend time : \d+ ms)");
    return std::regex_replace(std::regex_replace(log, header, "[nn] : <time>"), spent, "Spend time : <n> ms");
}

// Line ends as the log box has them (a Windows program's text output may
// have them already).
inline std::string WithCrLf(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

}  // namespace vantix::test
