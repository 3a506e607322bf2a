#pragma once
// The wire format shared with the boot loader: a frame is command, check,
// length, payload (check = XOR of command, length and payload), answered by
// one acknowledgement byte whose high nibble is the complement of its code.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantix {

enum : uint8_t {
    kCmdLink = 1,
    kCmdErase = 2,
    kCmdData = 3,
    kCmdStop = 4,
};

// Result codes that the host acts on; every other code is a boot loader failure.
enum : uint8_t {
    kAckOk = 0,         // success for link, erase and data
    kAckCheckError = 2, // the boot loader saw a bad check byte: send again
    kAckNone = 8,       // nothing acknowledged; also the stop packet's success
};

inline constexpr size_t kMaxDataPayload = 128;
inline constexpr size_t kMaxLinkBytes = 10;
inline constexpr size_t kFrameHeader = 3;

using LinkPreamble = std::array<uint8_t, 4>;
// The default link preamble; a setting (VANTIX_LINK_PREAMBLE, --preamble, the registry).
extern const LinkPreamble kDefaultLinkPreamble;

constexpr bool IsAckByte(uint8_t b) { return ((b >> 4) + (b & 0x0F)) == 15; }
constexpr uint8_t AckCode(uint8_t b) { return b & 0x0F; }
constexpr uint8_t AckByte(uint8_t code) { return static_cast<uint8_t>(((15 - (code & 0x0F)) << 4) | (code & 0x0F)); }

uint8_t FrameCheck(uint8_t command, const uint8_t* payload, size_t length);
// A complete frame, check byte filled in; length is at most 253.
std::vector<uint8_t> BuildFrame(uint8_t command, const uint8_t* payload, size_t length);

}  // namespace vantix
