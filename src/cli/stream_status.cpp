/*
 * Finds out whether a command's output really reached its standard streams and turns a loss into
 * text and an exit code.
 */
#include "cli/stream_status.h"

#include <cerrno>
#include <cstring>

#include "cli/commands.h"

namespace vantix::cli {

SStreamLoss CheckStream(std::FILE* stream, SStreamLoss seen)
{
    errno = 0;
    // A loss already seen keeps its own reason; a new one takes errno from this flush.
    if (std::fflush(stream) != 0 && !seen.lost) return {true, errno};
    if (std::ferror(stream)) seen.lost = true;
    return seen;
}

std::string LossText(std::FILE* stream, const SStreamLoss& loss)
{
    std::string text = stream == stderr ? "standard error" : "standard output";
    text += " could not be written in full";
    if (loss.error) text.append(" (").append(std::strerror(loss.error)).append(")");
    return text;
}

int FinishOutput(const char* command, int exitCode, SStreamLoss outSeen, SStreamLoss errSeen,
                 const std::string& result)
{
    // Standard output goes first: its loss is told on standard error, whose own check then covers
    // that message too.
    const SStreamLoss out = CheckStream(stdout, outSeen);
    if (out.lost) {
        std::fprintf(stderr, "%s: %s%s%s\n", command, LossText(stdout, out).c_str(), result.empty() ? "" : "; ",
                     result.c_str());
        std::fflush(stderr);
    }
    const SStreamLoss err = CheckStream(stderr, errSeen);
    if (!out.lost && !err.lost) return exitCode;
    // A command that had already failed keeps its more telling code.
    return exitCode == kExitOk ? kExitOutputLost : exitCode;
}

}  // namespace vantix::cli
