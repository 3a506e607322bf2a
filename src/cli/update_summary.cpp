#include "cli/update_summary.h"

#include <algorithm>

#include "cli/commands.h"

namespace vantix::cli {

using namespace station;

int ExitCodeOf(BoardEnd end)
{
    switch (end) {
    case BoardEnd::Passed: return kExitOk;
    case BoardEnd::Failed: return kExitRunFailed;
    case BoardEnd::Refused: return kExitRefused;
    case BoardEnd::PortFailed: return kExitPortFailed;
    }
    return kExitRunFailed;
}

std::string ResultsText(const std::vector<SPortStation*>& stations, int worst, bool boardAfterBoard)
{
    if (boardAfterBoard) {
        std::string text = "results of the boards:";
        for (const auto& s : stations) {
            text.append(" ").append(s->name).append(" ").append(std::to_string(s->passed)).append(" passed ");
            text.append(std::to_string(s->failed)).append(" failed,");
        }
        text.pop_back();
        return text;
    }
    if (stations.size() == 1) {
        // The device's own result, unless a later check (the simulated device's image) failed it.
        const SPortStation& s = *stations.front();
        return std::string("result of the update: ") + (worst == ExitCodeOf(s.lastEnd) ? ResultText(s) : "Fail");
    }
    std::string text = "results of the updates:";
    for (const auto& s : stations) text.append(" ").append(s->name).append(" ").append(ResultText(*s)).append(",");
    text.pop_back();
    return text;
}

namespace {

size_t NameWidth(const std::vector<SPortStation*>& stations)
{
    size_t width = 6;
    for (const auto& s : stations) width = std::max(width, s->name.size());
    return width;
}

}  // namespace

void PrintSummary(const std::vector<SPortStation*>& stations)
{
    const int width = static_cast<int>(NameWidth(stations));
    std::printf("\n%-*s  %-11s  %10s  %10s  %s\n", width, "DEVICE", "RESULT", "TIME", "BYTES", "REASON");
    for (const auto& s : stations) {
        const SRunOutcome outcome = s->run->Outcome();
        const bool ran = s->lastEnd != BoardEnd::PortFailed;
        const std::string reason = ReasonText(*s);
        std::printf("%-*s  %-11s  %8.1f s  %10llu%s%s\n", width, s->name.c_str(), ResultText(*s),
                    ran ? outcome.elapsedMs / 1000.0 : 0.0, static_cast<unsigned long long>(outcome.bytesSent),
                    reason.empty() ? "" : "  ", reason.c_str());
    }
    std::fflush(stdout);
}

void PrintBoardSummary(const std::vector<SPortStation*>& stations, std::FILE* to)
{
    const int width = static_cast<int>(NameWidth(stations));
    std::fprintf(to, "\n%-*s  %6s  %6s  %6s\n", width, "DEVICE", "BOARDS", "PASSED", "FAILED");
    uint32_t passed = 0, failed = 0;
    for (const auto& s : stations) {
        const uint32_t passedHere = s->passed, failedHere = s->failed;
        std::fprintf(to, "%-*s  %6u  %6u  %6u\n", width, s->name.c_str(), passedHere + failedHere, passedHere, failedHere);
        passed += passedHere;
        failed += failedHere;
    }
    if (stations.size() > 1) std::fprintf(to, "%-*s  %6u  %6u  %6u\n", width, "all", passed + failed, passed, failed);
    std::fflush(to);
}

}  // namespace vantix::cli
