// Loads arbitrary files as images for every kind of target: the decryption,
// the plain bytes restored after the encrypted form failed, the size checks and the start address
// arithmetic. An image that passes must be kept exactly as the file holds it
// (or, for a file that is Intel HEX or S-records in whole, as its flat image),
// with attributes that fit its kind; one that is refused keeps nothing.
//
// Input: the first target-port byte, a flags byte (bit 0: admin mode), then
// the file.

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "image/image_load.h"
#include "image/image_text_formats.h"
#include "protocol/image_shown.h"
#include "support/recording_output.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    static const std::string path = vantix::fuzz::ScratchPath("load.bin");
    const uint8_t portByte = data[0];
    vantix::fuzz::WriteFile(path, data + 2, size - 2);
    vantix::fuzz::Bytes file(data + 2, data + size);
    // The file's name gives no form: it is text only when it parses in whole.
    if (const auto format = vantix::TextFormatCandidate(file.data(), file.size())) {
        vantix::STextImage text = vantix::ParseTextImage(*format, file.data(), file.size(), vantix::kMaxImageSize);
        if (text.wellFormed) file = std::move(text.image);  // empty when refused
    }

    vantix::CRecordingOutput out;
    uint32_t imageSize = 0;
    vantix::SImageLoad load = vantix::LoadImageShown(path, portByte, vantix::g_fwKey, out, imageSize);
    if (!load.passed) {
        if (!load.data.empty()) __builtin_trap();
        return 0;
    }
    if (load.data != file || imageSize != file.size()) __builtin_trap();
    const uint32_t start = load.startAddr.value_or(0);
    if ((portByte >> 4) == 0xA) {
        const int32_t end = load.end.value_or(-1);
        if (file.size() % 4 != 0 || end < 0) __builtin_trap();
        // The image lies in the flash window: its start never wraps below 0.
        if (imageSize > static_cast<uint32_t>(end)) __builtin_trap();
        if (start != static_cast<uint32_t>(end) - imageSize) __builtin_trap();
        const bool bootLoader = (portByte & 0x0F) == 0;
        if (bootLoader ? start != 0 : start == 0) __builtin_trap();
    } else if (start != 0) {
        __builtin_trap();
    }
    return 0;
}
