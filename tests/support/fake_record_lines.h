/*
 * Keeps appended report lines in memory or, while refusal is on, drops and counts them and reports
 * a full disk. One mutex guards the switch, the count and the list, so a test can change or read
 * them while another thread appends.
 */
#pragma once
// Report lines that the test lets through or refuses (a full disk), in
// place of the report's file.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "record/report_sink.h"

namespace vantix::test {

class CFakeLines : public record::IRecordLines {
public:
    bool AppendWhole(std::string_view line, std::string* error) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_refusing) {
            if (error) *error = "No space left on device";
            ++m_refused;
            return false;
        }
        m_lines.emplace_back(line);
        return true;
    }
    void Refuse(bool refusing)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_refusing = refusing;
    }
    // Returns a copy made under the lock, so later appends do not disturb the caller's list.
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_lines;
    }
    int Refused()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_refused;
    }

private:
    std::mutex m_lock;
    bool m_refusing = false;
    int m_refused = 0;
    std::vector<std::string> m_lines;
};

}  // namespace vantix::test
