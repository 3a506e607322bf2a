#pragma once
// Faults the simulated boot loader can be told to make, packet by packet:
// "K:ACTION" acts on the K-th complete frame received (1-based, resends
// included), "K+:ACTION" on that one and every one after it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantix {

struct SSimFault {
    uint32_t packet = 1;
    bool fromThenOn = false;
    enum class Action {
        Code,          // answer AckByte(value) instead; the frame is not processed
        Byte,          // answer the raw byte value; not processed
        Silent,        // no answer; not processed
        Twice,         // processed, the answer written twice
        Noise,         // value damaged bytes instead of the answer; not processed
        NoiseEndless,  // damaged bytes about every millisecond from then on
        Delay,         // processed, answered value ms late; the device reads nothing meanwhile
        Late,          // processed, answered value ms after the frame came, on its own
                       // schedule: the device goes on reading and answering meanwhile
        Vanish,        // the line goes away as an unplugged adapter does
    } action = Action::Silent;
    uint32_t value = 0;

    bool Matches(uint32_t packetNumber) const
    {
        return fromThenOn ? packetNumber >= packet : packetNumber == packet;
    }
};

// The byte sent where noise is asked for: its nibbles do not add up to 15.
inline constexpr uint8_t kSimNoiseByte = 0x55;

// One fault, such as "3:code=2", "5+:silent", "2:byte=5A". On a malformed
// text returns nothing and, if error is given, says what was wrong.
std::optional<SSimFault> ParseSimFault(std::string_view text, std::string* error);
// A comma-separated list ("1:silent,4+:delay=20"); "" and "-" are the empty list.
std::optional<std::vector<SSimFault>> ParseSimFaultList(std::string_view text, std::string* error);
// The text form ParseSimFault reads.
std::string FormatSimFault(const SSimFault& fault);

}  // namespace vantix
