#include "image/sample_image.h"

#include <stdexcept>

namespace vantix::sample {

// The lowest byte goes first: 0x08004101 is stored as 01 41 00 08.
void PutWord(Bytes& image, size_t offset, uint32_t word)
{
    if (offset + 4 > image.size()) throw std::out_of_range("PutWord beyond the image");
    for (int i = 0; i < 4; ++i) image[offset + i] = static_cast<uint8_t>(word >> (8 * i));
}

uint32_t GetWord(const Bytes& image, size_t offset)
{
    uint32_t word = 0;
    for (int i = 3; i >= 0; --i) word = word << 8 | image.at(offset + i);
    return word;
}

void PutVectorTable(Bytes& image)
{
    PutWord(image, 0, kRamBase + 0x5000);    // initial stack
    PutWord(image, 4, kFlashBase + 0x4101);  // reset
    PutWord(image, 8, kFlashBase + 0x4185);  // NMI
    PutWord(image, 12, kFlashBase + 0x4187); // hard fault
}

void PutRegionTrailer(Bytes& image, size_t offset, uint32_t endOffset, uint32_t dataFrom)
{
    const uint32_t words[8] = {
        kFlashBase + dataFrom,  kRamBase + 0x0000, 0x0100, kFlashBase + 0x0300,
        kFlashBase + endOffset, kRamBase + 0x0100, 0x0200, kFlashBase + 0x0400,
    };
    for (size_t i = 0; i < 8; ++i) PutWord(image, offset + 4 * i, words[i]);
}

Bytes PseudoRandomBytes(size_t length, uint32_t seed)
{
    Bytes bytes(length);
    // The added 1 keeps seed 0 from starting at zero, a state the xorshift steps below could never
    // leave.
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x >> 8);
    }
    return bytes;
}

Bytes McuImage(const SMcuImage& shape)
{
    Bytes image = PseudoRandomBytes(shape.length, static_cast<uint32_t>(shape.length));
    PutVectorTable(image);
    for (size_t i = shape.length - shape.fillerAfter; i < shape.length; ++i) image[i] = 0xFF;
    const size_t trailerAt = shape.length - shape.fillerAfter - shape.dataAfter - 32;
    if (shape.dataAfter == 0)
        PutRegionTrailer(image, trailerAt, shape.endOffset);
    else
        PutRegionTrailer(image, trailerAt, shape.endOffset, shape.endOffset - static_cast<uint32_t>(shape.dataAfter));
    return image;
}

Bytes Encrypted(Bytes plain, const FwKey& key)
{
    EncryptFwBuffer(plain.data(), plain.size(), key);
    return plain;
}

Bytes CpldImage(size_t length, bool withMarker)
{
    Bytes image = PseudoRandomBytes(length, 7);
    // A shorter file has no room for the five marker bytes and stays purely pseudo-random.
    if (length >= 5) {
        image[0] = withMarker ? 'e' : 'E';
        image[1] = 'p';
        image[2] = '4';
        image[3] = '_';
        image[4] = '_';
    }
    return image;
}

Bytes EdidBlock(bool withHeader)
{
    Bytes block = PseudoRandomBytes(128, 11);
    const uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    for (size_t i = 0; i < 8; ++i) block[i] = header[i];
    // Spoiled before the sum is taken, so the checksum still holds and only the header is wrong.
    if (!withHeader) block[0] = 0x01;
    uint8_t sum = 0;
    for (size_t i = 0; i < 127; ++i) sum = static_cast<uint8_t>(sum + block[i]);
    // Brings the sum of all 128 bytes to 0 modulo 256: a sum of 0x30 gives 0xD0, and a sum of 0
    // gives 0x100, which the cast cuts to 0.
    block[127] = static_cast<uint8_t>(0x100 - sum);
    return block;
}

Bytes HtmlBundle()
{
    const std::string page = "<!DOCTYPE html>\n<html><head><title>Device</title></head>\n"
                             "<body><h1>Device status</h1><p>Firmware page bundle.</p></body></html>\n";
    return Bytes(page.begin(), page.end());
}

Bytes SampleImage(const std::string& kind)
{
    if (kind == "mcu") return McuImage();
    if (kind == "mcu-encrypted") return Encrypted(McuImage());
    if (kind == "cpld") return CpldImage();
    if (kind == "edid") return EdidBlock();
    if (kind == "html") return HtmlBundle();
    return {};
}

}  // namespace vantix::sample
