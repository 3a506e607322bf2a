// Parses arbitrary text as Intel HEX and as S-records: the parser must read
// only within the text, refuse without an image or make one within the limit,
// and an image it makes must come back the same when written out again.
//
// Input: a mode byte (bit 0: the format; bit 1: a limit of 4 KiB instead of
// an image's 8 MiB), then the text.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/image_load.h"
#include "image/image_text_formats.h"
#include "support/text_image_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const vantix::ImageFileFormat format =
        (data[0] & 1) ? vantix::ImageFileFormat::SRecord : vantix::ImageFileFormat::IntelHex;
    const uint32_t maxSize = (data[0] & 2) ? 4096 : vantix::kMaxImageSize;
    // An exact-size copy, so that a read one past the end is caught.
    const std::vector<uint8_t> text(data + 1, data + size);

    const vantix::STextImage parsed = vantix::ParseTextImage(format, text.data(), text.size(), maxSize);
    if (!parsed.error.empty()) {
        if (!parsed.image.empty()) __builtin_trap();
        return 0;
    }
    if (!parsed.wellFormed || parsed.image.empty() || parsed.image.size() > maxSize) __builtin_trap();
    if (uint64_t{parsed.lowestAddr} + parsed.image.size() > 0x100000000ull) __builtin_trap();

    const std::string again = format == vantix::ImageFileFormat::IntelHex
                                  ? vantix::test::ToIntelHex(parsed.image, parsed.lowestAddr)
                                  : vantix::test::ToSRecords(parsed.image, parsed.lowestAddr);
    const vantix::STextImage reparsed = vantix::ParseTextImage(
        format, reinterpret_cast<const uint8_t*>(again.data()), again.size(), maxSize);
    if (!reparsed.error.empty() || reparsed.image != parsed.image || reparsed.lowestAddr != parsed.lowestAddr)
        __builtin_trap();
    return 0;
}
