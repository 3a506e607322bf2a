#pragma once
// The content tests of the image loader, as pure functions that read only
// within [image, image + length).
//
// An MCU image is read as 32-bit little-endian words. It begins with a
// Cortex-M vector table (stack address in RAM, reset, NMI and hard-fault
// vectors in the flash window) and carries a region trailer near its end:
// eight words, two records of (flash address, RAM address, length, flash
// address); the second record's first word is the image's end in flash.
// The first record's first word is where the initialised data behind the
// trailer is loaded from: in a whole image that data runs from there to the
// image's end and is all the file holds after the trailer.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vantix {

// The 4 MiB flash window at 0x08000000.
constexpr bool IsFlashWord(uint32_t w) { return (w & 0xFFC00000u) == 0x08000000u; }
// SRAM at 0x20000000; bits 31, 30, 28 and the low 20 bits are not looked at.
constexpr bool IsRamWord(uint32_t w) { return (w & 0x2FF00000u) == 0x20000000u; }
// A length below 16 MiB.
constexpr bool IsLengthWord(uint32_t w) { return w < 0x01000000u; }

// The flash window's size: an image lies within offsets [0, kFlashWindowSize).
inline constexpr uint32_t kFlashWindowSize = 0x00400000u;

// Offset of a flash address within the flash window.
constexpr uint32_t FlashOffset(uint32_t w) { return w & 0x003FFFFFu; }

inline constexpr size_t kVectorTableWords = 4;
inline constexpr size_t kRegionTrailerWords = 8;

// Word i of the image (bytes 4i..4i+3); the caller keeps 4i + 4 <= length.
uint32_t ImageWord(const uint8_t* image, size_t i);

bool HasVectorTable(const uint8_t* image, size_t length);
// Whether words p..p+7 form a region trailer; false if they do not fit.
bool IsRegionTrailer(const uint8_t* image, size_t length, size_t p);
// The word index of the region trailer nearest the end: candidates run from
// the one ending at the last whole word down to word 1 (word 0 never begins one).
std::optional<size_t> FindRegionTrailer(const uint8_t* image, size_t length);

// The bytes of initialised data that a region trailer at word p accounts
// for: from its first record's load address to the image's end. Nullopt
// when that address lies beyond the end, and the records then say nothing
// of what follows the trailer.
std::optional<uint32_t> TrailerDataLength(const uint8_t* image, size_t length, size_t p);
// How many bytes at the end of `tail` (what follows a region trailer) are
// 0xFF filler, as objcopy --pad-to, srec_cat -fill or a programmer's page
// padding leave it, and no part of the image. With `dataLength` no longer
// than the tail, the records tell: what follows that data is filler when it
// is all 0xFF, and nothing is filler otherwise. Records that account for
// more than the tail leave only the bytes to go by: the run of 0xFF that
// ends the tail, in whole words, as an image is.
size_t TrailingFiller(const uint8_t* tail, size_t tailLength, std::optional<uint32_t> dataLength);

// A CPLD file starts with 'e', two free bytes, then "__".
bool HasCpldMarker(const uint8_t* image, size_t length);
// The eight-byte EDID header 00 FF FF FF FF FF FF 00.
bool HasEdidHeader(const uint8_t* image, size_t length);

}  // namespace vantix
