#pragma once
// The image CRC in its plainest form, one bit at a time, 32 steps per word:
// the reference that the table-driven product code is measured against.

#include <cstddef>
#include <cstdint>

namespace vantix::test {

inline uint32_t ImageCrcBitByBit(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; i += 4) {
        uint32_t word = 0;
        for (size_t k = 0; k < 4; ++k) word |= uint32_t{i + k < size ? data[i + k] : uint8_t{0xFF}} << (8 * k);
        for (int bit = 31; bit >= 0; --bit) {
            const bool top = ((crc >> 31) ^ (word >> bit)) & 1u;
            crc <<= 1;
            if (top) crc ^= 0x04C11DB7u;
        }
    }
    return crc;
}

}  // namespace vantix::test
