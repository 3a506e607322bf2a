// Feeds arbitrary bytes to the image checks and the PORT parser: they must
// read only within what they are given and never crash.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/image_checks.h"
#include "image/image_crc.h"
#include "image/image_load.h"
#include "protocol/frame.h"
#include "protocol/port_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    // An exact-size copy, so that a read one past the end is caught.
    const std::vector<uint8_t> body(data + 1, data + size);

    switch (mode % 3) {
    case 0: {
        std::string why;
        const int32_t end = vantix::CheckMcuImage(body.data(), body.size(), why);
        if (end < -1 || end > 0x3FFFFF || (end == -1) == why.empty()) __builtin_trap();
        if (end != -1) {
            const size_t p = *vantix::FindRegionTrailer(body.data(), body.size());
            const size_t tailAt = 4 * (p + vantix::kRegionTrailerWords);
            const size_t tail = body.size() - tailAt;
            const size_t filler = vantix::TrailingFiller(body.data() + tailAt, tail,
                                                         vantix::TrailerDataLength(body.data(), body.size(), p));
            if (filler > tail) __builtin_trap();
        }
        break;
    }
    case 1:
        vantix::CheckCpldImage(body.data(), body.size());
        vantix::HasEdidHeader(body.data(), body.size());
        vantix::ImageCrc(body.data(), body.size());
        break;
    default: {
        uint8_t bytes[vantix::kMaxLinkBytes];
        const size_t count = vantix::ParsePortBytes(std::string(body.begin(), body.end()), (mode & 0x80) != 0,
                                                    [](const char*) {}, bytes);
        if (count > vantix::kMaxLinkBytes) __builtin_trap();
        break;
    }
    }
    return 0;
}
