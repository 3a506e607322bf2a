#pragma once
// The firmware cipher shared with the boot loader: each block of up to 128
// bytes (the payload of one data packet) is encrypted on its own, starting
// afresh with the 8-byte key.

#include <array>
#include <cstddef>
#include <cstdint>

namespace vantix {

using FwKey = std::array<uint8_t, 8>;

// The default firmware key. Deployments with another boot loader key set
// their own through the settings (VANTIX_FW_KEY, --key, the registry).
extern const FwKey g_fwKey;

inline constexpr size_t kFwBlockSize = 128;

// Encrypts bytes [0, n) of block in place; n is 1 to 128.
void EncryptFwBlock(uint8_t* block, size_t n, const FwKey& key = g_fwKey);
// The inverse of EncryptFwBlock.
void DecryptFwBlock(uint8_t* block, size_t n, const FwKey& key = g_fwKey);

// Whole buffers on the 128-byte block grid of the transfer.
void EncryptFwBuffer(uint8_t* data, size_t size, const FwKey& key = g_fwKey);
void DecryptFwBuffer(uint8_t* data, size_t size, const FwKey& key = g_fwKey);

}  // namespace vantix
