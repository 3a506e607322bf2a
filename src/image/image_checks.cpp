#include "base/byte_order.h"
#include "image/image_checks.h"

#include <algorithm>

namespace vantix {

uint32_t ImageWord(const uint8_t* image, size_t i)
{
    return GetLe32(image + 4 * i);
}

bool HasVectorTable(const uint8_t* image, size_t length)
{
    if (length < 4 * kVectorTableWords) return false;
    return IsRamWord(ImageWord(image, 0)) && IsFlashWord(ImageWord(image, 1)) && IsFlashWord(ImageWord(image, 2)) &&
           IsFlashWord(ImageWord(image, 3));
}

bool IsRegionTrailer(const uint8_t* image, size_t length, size_t p)
{
    // Counts whole words, so one to three leftover bytes are ignored: 43 bytes make 10 words, and
    // p = 2 is the last that fits.
    if (p + kRegionTrailerWords > length / 4) return false;
    auto w = [&](size_t k) { return ImageWord(image, p + k); };
    return IsFlashWord(w(0)) && IsRamWord(w(1)) && IsLengthWord(w(2)) && IsFlashWord(w(3)) && IsFlashWord(w(4)) &&
           IsRamWord(w(5)) && IsLengthWord(w(6)) && IsFlashWord(w(7));
}

std::optional<size_t> FindRegionTrailer(const uint8_t* image, size_t length)
{
    const size_t words = length / 4;
    // Below nine words the subtraction in the loop would give 0 or wrap round, as size_t is
    // unsigned.
    if (words < kRegionTrailerWords + 1) return std::nullopt;
    // Stopping at 1 also keeps the unsigned p from being decremented past zero.
    for (size_t p = words - kRegionTrailerWords; p >= 1; --p)
        if (IsRegionTrailer(image, length, p)) return p;
    return std::nullopt;
}

std::optional<uint32_t> TrailerDataLength(const uint8_t* image, size_t length, size_t p)
{
    if (!IsRegionTrailer(image, length, p)) return std::nullopt;
    const uint32_t from = FlashOffset(ImageWord(image, p));
    const uint32_t end = FlashOffset(ImageWord(image, p + 4));
    if (from > end) return std::nullopt;
    return end - from;
}

size_t TrailingFiller(const uint8_t* tail, size_t tailLength, std::optional<uint32_t> dataLength)
{
    const auto isFiller = [](uint8_t b) { return b == 0xFF; };
    if (dataLength && *dataLength <= tailLength) {
        // Data that ends in 0xFF is still data: only what lies beyond it counts.
        const uint8_t* beyond = tail + *dataLength;
        return std::all_of(beyond, tail + tailLength, isFiller) ? tailLength - *dataLength : 0;
    }
    size_t run = 0;
    while (run < tailLength && isFiller(tail[tailLength - 1 - run])) ++run;
    return run / 4 * 4;
}

bool HasCpldMarker(const uint8_t* image, size_t length)
{
    return length >= 5 && image[0] == 'e' && image[3] == '_' && image[4] == '_';
}

bool HasEdidHeader(const uint8_t* image, size_t length)
{
    static constexpr uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    if (length < sizeof kHeader) return false;
    for (size_t i = 0; i < sizeof kHeader; ++i)
        if (image[i] != kHeader[i]) return false;
    return true;
}

}  // namespace vantix
