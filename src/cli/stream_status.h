#pragma once
// Text that could not be written must not pass for written: before a command
// calls its work a success it looks at its standard streams.

#include <cstdio>
#include <string>

#include "cli/terminal_output.h"

namespace vantix::cli {

// Flushes the stream. Lost when this flush or any earlier write to it failed
// (the stream's error indicator stays set); `seen` is a loss a writer has
// already met, with its reason.
SStreamLoss CheckStream(std::FILE* stream, SStreamLoss seen = {});

// "standard output could not be written in full (Broken pipe)"
std::string LossText(std::FILE* stream, const SStreamLoss& loss);

// The end of a command: exitCode, or kExitOutputLost in its place when it is
// kExitOk and standard output or standard error could not be written in
// full. A loss of standard output is told on standard error, followed by
// `result` (what the lost output would have said) when there is one.
int FinishOutput(const char* command, int exitCode, SStreamLoss outSeen = {}, SStreamLoss errSeen = {},
                 const std::string& result = {});

}  // namespace vantix::cli
