// The PORT text as target-port bytes.

#include "protocol/port_bytes.h"

#include "base/hex.h"
#include "protocol/frame.h"

namespace vantix {

size_t ParsePortBytes(std::string_view text, bool adminMode, const std::function<void(const char*)>& refuse,
                      uint8_t* bytes)
{
    if (text.empty()) return 0;
    for (char c : text) {
        if (c != ' ' && HexDigitValue(c) < 0) {
            refuse("Allow char '0~9' 'a~f' 'A~F' ' '!\nA space between two characters.");
            return 0;
        }
    }

    size_t count = 0;
    int high = -1;  // the first digit of a pair, until its second comes
    for (char c : text) {
        if (c == ' ') continue;
        if (high < 0) {
            high = HexDigitValue(c);
            continue;
        }
        const auto byte = static_cast<uint8_t>(high << 4 | HexDigitValue(c));
        high = -1;
        if (byte == 0xA0 && !adminMode) {
            refuse("Err port.");
            return 0;
        }
        if (count == kMaxLinkBytes) return 0;  // an eleventh byte
        bytes[count++] = byte;
    }
    if (high >= 0) {
        // A digit left over is a byte of its own.
        if (count == kMaxLinkBytes) return 0;
        bytes[count++] = static_cast<uint8_t>(high);
    }
    return count;
}

}  // namespace vantix
