#pragma once
// The --port text of `check` and `update`, parsed as a run parses it.

#include <cstddef>
#include <cstdint>

#include "protocol/update_run.h"

namespace vantix::cli {

// run.m_strPort as target-port bytes (the count, 0 when refused). The parser
// shows a message box for some refusals only (a bad character, A0 without
// --admin), none for an empty or blank text or one of more than ten bytes;
// every refusal is explained here on standard error as well.
size_t ParsePortOption(const char* command, CUpdateRun& run, uint8_t* bytes);

}  // namespace vantix::cli
