#pragma once
// The values of a run that must match the boot loader. Defaults are compiled
// in; each front end decides where overrides come from (the command: the
// environment and options; the window: the registry).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "image/fw_cipher.h"
#include "protocol/frame.h"

namespace vantix {

struct SSettings {
    FwKey fwKey = g_fwKey;
    LinkPreamble linkPreamble = kDefaultLinkPreamble;
};

// Exactly `count` bytes written as 2 * count hexadecimal digits ("0A1B..."),
// without separators. False (and out untouched) for anything else.
bool ParseHexBytes(std::string_view text, uint8_t* out, size_t count);

// The value of one hexadecimal digit, either case; -1 for anything else.
int HexDigitValue(char c);

}  // namespace vantix
