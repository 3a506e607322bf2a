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

    bool operator==(const SSettings&) const = default;
};


}  // namespace vantix
