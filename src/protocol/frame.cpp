/*
 * Packs a command and its payload into one wire frame, with the XOR check placed ahead of the
 * length and payload it covers.
 */
#include "protocol/frame.h"

namespace vantix {

const LinkPreamble kDefaultLinkPreamble = {0xA5, 0x5A, 0x3C, 0xC3};

uint8_t FrameCheck(uint8_t command, const uint8_t* payload, size_t length)
{
    // Command 1 with the single payload byte 02 gives 01 ^ 01 ^ 02 = 02, so its frame is 01 02 01
    // 02.
    uint8_t check = static_cast<uint8_t>(command ^ static_cast<uint8_t>(length));
    for (size_t i = 0; i < length; ++i) check ^= payload[i];
    return check;
}

std::vector<uint8_t> BuildFrame(uint8_t command, const uint8_t* payload, size_t length)
{
    std::vector<uint8_t> frame;
    frame.reserve(kFrameHeader + length);
    frame.push_back(command);
    frame.push_back(FrameCheck(command, payload, length));
    frame.push_back(static_cast<uint8_t>(length));
    frame.insert(frame.end(), payload, payload + length);
    return frame;
}

}  // namespace vantix
