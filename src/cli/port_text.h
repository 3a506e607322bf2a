#pragma once
// The --port text of `check` and `update`, parsed as a run parses it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/operator_output.h"

namespace vantix::cli {

// The --target text as target-port bytes (the count, 0 when refused), as a
// run parses it. The parser shows a message box (on `output`) for some
// refusals only (a bad character, A0 without --admin), none for an empty or
// blank text or one of more than ten bytes; every refusal is explained here
// on standard error as well.
// Whether a --target text names a serial device rather than target bytes:
// a path (/dev/ttyUSB0, \\.\COM12), a COM port (COM3) or a device name
// (ttyUSB0). None of these can be hexadecimal bytes.
bool LooksLikeSerialDevice(const std::string& text);

size_t ParsePortOption(const char* command, const std::string& text, bool adminMode, IOperatorOutput& output,
                       uint8_t* bytes);
// The explanation on standard error of a refused --target text, as ParsePortOption gives it.
void TellPortTextRefused(const char* command, const std::string& text);

}  // namespace vantix::cli
