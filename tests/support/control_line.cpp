/*
 * Builds the line-wise exchange on the byte-wise WriteAll and ReadByte that each platform
 * supplies.
 */
#include "support/control_line.h"

#include <chrono>
#include <stdexcept>

namespace vantix::test {

void CControlLine::SendLine(const std::string& text) { WriteAll(text + "\n"); }

std::string CControlLine::ReceiveLine(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string line;
    for (;;) {
        char c = 0;
        // The deadline is checked only after an empty wait, so bytes already queued are still
        // taken once it passes.
        if (ReadByte(c)) {
            if (c == '\n') return line;
            if (c != '\r') line.push_back(c);
        } else if (std::chrono::steady_clock::now() >= deadline) {
            throw std::runtime_error("serial peer daemon: no answer (got \"" + line + "\")");
        }
    }
}

}  // namespace vantix::test
