#pragma once
// Frames as a host sends them, built by hand for the simulated device's tests.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "image/fw_cipher.h"
#include "protocol/frame.h"

namespace vantix::test {

using Frame = std::vector<uint8_t>;

inline Frame Framed(uint8_t command, const std::vector<uint8_t>& payload)
{
    return BuildFrame(command, payload.data(), payload.size());
}

// The preamble and the link packet carrying the first n target-port bytes.
inline Frame LinkHop(const std::vector<uint8_t>& portBytes, size_t n,
                     const LinkPreamble& preamble = kDefaultLinkPreamble)
{
    Frame bytes(preamble.begin(), preamble.end());
    const Frame frame = Framed(kCmdLink, std::vector<uint8_t>(portBytes.begin(), portBytes.begin() + n));
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    return bytes;
}

inline Frame EraseFrame(uint32_t start, uint32_t size)
{
    std::vector<uint8_t> payload;
    for (uint32_t word : {start, size})
        for (int i = 0; i < 4; ++i) payload.push_back(static_cast<uint8_t>(word >> (8 * i)));
    return Framed(kCmdErase, payload);
}

inline const Frame kStopFrame = {0x04, 0xFA, 0x01, 0xFF};

// The data packets of an image, each payload encrypted unless sent as is.
inline std::vector<Frame> DataFrames(const std::vector<uint8_t>& image, bool encrypt, const FwKey& key = g_fwKey)
{
    std::vector<Frame> frames;
    for (size_t at = 0; at < image.size(); at += kMaxDataPayload) {
        std::vector<uint8_t> payload(image.begin() + at, image.begin() + std::min(image.size(), at + kMaxDataPayload));
        if (encrypt) EncryptFwBlock(payload.data(), payload.size(), key);
        frames.push_back(Framed(kCmdData, payload));
    }
    return frames;
}

}  // namespace vantix::test
