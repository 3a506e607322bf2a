#include "image/image_crc.h"

#include <array>

namespace vantix {

namespace {

constexpr uint32_t kPolynomial = 0x04C11DB7;

// Slicing by 16: table k gives the effect of a byte followed by k zero bytes,
// so sixteen bytes cost sixteen independent look-ups and no per-bit work.
using CrcTables = std::array<std::array<uint32_t, 256>, 16>;

constexpr CrcTables MakeTables()
{
    CrcTables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ kPolynomial : crc << 1;
        t[0][i] = crc;
    }
    for (size_t k = 1; k < t.size(); ++k)
        for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
    return t;
}

constexpr CrcTables kTables = MakeTables();

uint32_t LoadWord(const uint8_t* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// One word, most significant byte first.
uint32_t FeedWord(uint32_t crc, uint32_t word)
{
    crc ^= word;
    return kTables[3][crc >> 24] ^ kTables[2][(crc >> 16) & 0xFF] ^ kTables[1][(crc >> 8) & 0xFF] ^
           kTables[0][crc & 0xFF];
}

}  // namespace

uint32_t ImageCrc(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        // The running CRC folds into the first word; the other three are plain data.
        const uint32_t w[4] = {crc ^ LoadWord(data + i), LoadWord(data + i + 4), LoadWord(data + i + 8),
                               LoadWord(data + i + 12)};
        crc = 0;
        for (size_t k = 0; k < 4; ++k) {
            const size_t t = 15 - 4 * k;  // table of the word's most significant byte
            crc ^= kTables[t][w[k] >> 24] ^ kTables[t - 1][(w[k] >> 16) & 0xFF] ^
                   kTables[t - 2][(w[k] >> 8) & 0xFF] ^ kTables[t - 3][w[k] & 0xFF];
        }
    }
    for (; i + 4 <= size; i += 4) crc = FeedWord(crc, LoadWord(data + i));
    if (i < size) {
        uint8_t last[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        for (size_t k = 0; i + k < size; ++k) last[k] = data[i + k];
        crc = FeedWord(crc, LoadWord(last));
    }
    return crc;
}

}  // namespace vantix
