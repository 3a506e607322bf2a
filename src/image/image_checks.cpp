/*
 * Recognises image kinds by testing fixed positions in the bytes. The MCU tests read words through
 * ImageWord, which does no bounds check, so each of them compares the length first.
 */
#include "base/byte_order.h"
#include "image/image_checks.h"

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
