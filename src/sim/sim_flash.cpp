/*
 * Keeps the flash window as a byte vector that grows on demand: writes and erases are first cut to
 * the window, and any gap they open is filled with 0xFF.
 */
#include "sim/sim_flash.h"

#include <algorithm>

#include "image/image_checks.h"

namespace vantix {

namespace {

constexpr uint8_t kErased = 0xFF;

// The part of [offset, offset + n) inside the window, as a count from offset.
size_t WithinWindow(uint32_t offset, size_t n)
{
    if (offset >= kFlashWindowSize) return 0;
    // Subtracting avoids the overflow offset + n could have: 5 bytes starting 2 before the
    // window's end give 2.
    return std::min<size_t>(n, kFlashWindowSize - offset);
}

}  // namespace

void SSimFlash::Put(uint32_t offset, const uint8_t* data, size_t n)
{
    n = WithinWindow(offset, n);
    if (n == 0) return;
    if (bytes.size() < offset + n) bytes.resize(offset + n, kErased);
    std::copy_n(data, n, bytes.begin() + offset);
}

void SSimFlash::Erase(uint32_t offset, uint32_t n)
{
    const size_t count = WithinWindow(offset, n);
    if (count == 0) return;
    if (bytes.size() < offset + count) bytes.resize(offset + count, kErased);
    std::fill_n(bytes.begin() + offset, count, kErased);
}

std::vector<uint8_t> SSimFlash::Read(uint32_t offset, size_t n) const
{
    std::vector<uint8_t> out(n, kErased);
    // Past the held bytes the 0xFF fill stands; this check also keeps the subtraction from
    // wrapping.
    if (offset < bytes.size()) {
        const size_t held = std::min(n, bytes.size() - offset);
        std::copy_n(bytes.begin() + offset, held, out.begin());
    }
    return out;
}

}  // namespace vantix
