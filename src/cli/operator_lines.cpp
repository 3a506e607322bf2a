#include "cli/operator_lines.h"

#include <cstdio>

#include "cli/console_init.h"
#include "cli/terminal_output.h"

namespace vantix::cli {

void ReadLines(const std::function<void(const std::string&)>& take)
{
    std::string line;
    for (int c; (c = std::getchar()) != EOF;) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        take(line);
        line.clear();
    }
}

size_t ReadWaitingLines(SInputFeed& input)
{
    size_t lines = 0;
    while (TypedLineWaiting(stdin)) {
        char buffer[4096];
        const size_t n = ReadInput(stdin, buffer, sizeof buffer);
        if (n == 0) break;
        for (size_t i = 0; i < n; ++i) {
            if (buffer[i] != '\n') {
                input.partial += buffer[i];
                continue;
            }
            input.typed.push_back(std::move(input.partial));
            input.partial.clear();
            ++lines;
        }
    }
    return lines;
}

void ReadTypedLines(SInputFeed& input, const std::function<void(const std::string&)>& take)
{
    constexpr int kLookMs = 100;  // lines read by a writer of the rows wait for this reader no longer
    for (bool ended = false; !ended;) {
        AwaitInput(stdin, kLookMs);
        std::deque<std::string> lines;
        {
            std::lock_guard<std::mutex> streams(CTerminalOutput::StreamLock());
            if (input.board) input.board->TakeTypedLines();
            else ReadWaitingLines(input);
            // Readable with no byte waiting (none is read but here, with the
            // lock held): the input has ended, and that read does not wait.
            char end;
            if (AwaitInput(stdin, 0) && !TypedLineWaiting(stdin)) ended = ReadInput(stdin, &end, 1) == 0;
            lines.swap(input.typed);
        }
        for (const std::string& line : lines) take(line);
    }
}

}  // namespace vantix::cli
