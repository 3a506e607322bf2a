#pragma once
// The image CRC shown in the log: CRC-32 (polynomial 0x04C11DB7, initial value
// 0xFFFFFFFF, no reflection, no final XOR) over the file taken as 32-bit
// little-endian words, each fed most significant bit first. A last partial
// word is padded with 0xFF bytes, as if the file were padded to a multiple of 4.

#include <cstddef>
#include <cstdint>

namespace vantix {

uint32_t ImageCrc(const uint8_t* data, size_t size);

}  // namespace vantix
