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
#include "protocol/update_run.h"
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
    vantix::CUpdateRun run(out);
    run.m_strPath = path;
    run.m_adminMode = data[1] & 1;
    const bool passed = run.LoadFirmware(portByte);
    if (!passed) {
        if (!run.m_imageData.empty()) __builtin_trap();
        return 0;
    }
    if (run.m_imageData != file || run.m_imageSize != file.size()) __builtin_trap();
    if ((portByte >> 4) == 0xA) {
        if (file.size() % 4 != 0 || run.m_imageEnd < 0) __builtin_trap();
        // The image lies in the flash window: its start never wraps below 0.
        if (run.m_imageSize > static_cast<uint32_t>(run.m_imageEnd)) __builtin_trap();
        if (run.m_imageAddr != static_cast<uint32_t>(run.m_imageEnd) - run.m_imageSize) __builtin_trap();
        const bool bootLoader = (portByte & 0x0F) == 0;
        if (bootLoader ? run.m_imageAddr != 0 : run.m_imageAddr == 0) __builtin_trap();
    } else if (run.m_imageAddr != 0) {
        __builtin_trap();
    }
    return 0;
}
