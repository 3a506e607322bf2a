#pragma once
// Small valid firmware images of each kind, built from their parts: for
// vantix-sample-image (demonstrations, scripts), the tests and the benchmarks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/fw_cipher.h"

namespace vantix::sample {

using Bytes = std::vector<uint8_t>;

inline constexpr uint32_t kFlashBase = 0x08000000;
inline constexpr uint32_t kRamBase = 0x20000000;

void PutWord(Bytes& image, size_t offset, uint32_t word);  // little-endian
uint32_t GetWord(const Bytes& image, size_t offset);

// Stack pointer in RAM, reset/NMI/hard-fault vectors in the flash window.
void PutVectorTable(Bytes& image);
// A region trailer of 8 words at offset whose second record ends the image at
// endOffset within the flash window; its first record loads data from
// dataFrom (an offset in the flash window too).
void PutRegionTrailer(Bytes& image, size_t offset, uint32_t endOffset, uint32_t dataFrom = 0x0200);

struct SMcuImage {
    size_t length = 0x6000;     // bytes in the file
    uint32_t endOffset = 0xA000; // where the trailer puts the end in flash
    size_t fillerAfter = 0;     // 0xFF bytes at the file's end, after the image
    // Initialised data between the trailer and the filler, which the
    // trailer's first record then accounts for, as a linker's would (it
    // loads from endOffset - dataAfter). 0: the trailer ends the image, its
    // first record pointing elsewhere.
    size_t dataAfter = 0;
};
// A plain MCU image: vector table, pseudo-random body, trailer, data, filler.
Bytes McuImage(const SMcuImage& shape = {});

// The file form of an encrypted image: the plain bytes on the 128-byte grid.
Bytes Encrypted(Bytes plain, const FwKey& key = g_fwKey);

// A CPLD file: "e", two bytes, "__", then body; or the same without its marker.
Bytes CpldImage(size_t length = 600, bool withMarker = true);
// A 128-byte EDID block; withHeader false spoils its first byte.
Bytes EdidBlock(bool withHeader = true);
Bytes HtmlBundle();

// Deterministic filler bytes.
Bytes PseudoRandomBytes(size_t length, uint32_t seed);

// A valid sample of a kind: mcu, mcu-encrypted, cpld, edid, html.
// Empty for an unknown kind.
Bytes SampleImage(const std::string& kind);

}  // namespace vantix::sample
