#pragma once
// Firmware images given as text, Intel HEX or Motorola S-records, turned into
// the flat image the boot loader takes: the bytes from the lowest address the
// file gives to the highest, gaps filled with 0xFF.
//
// Which form a file has:
// - By its name's extension, case-insensitive: .hex .ihx .ihex are Intel HEX;
//   .s19 .s28 .s37 .srec .mot .s are S-records. Such a file must parse as that
//   format, or it is refused.
// - Any other name: Intel HEX or S-records only when the whole file is well
//   formed in that format (every record's syntax and checksum, its end record,
//   nothing but blank lines after that); otherwise the file is a raw image. A
//   raw binary that begins with ':' or 'S' by chance thus stays raw.
//
// Intel HEX: record types 00 (data), 01 (end of file), 02 (extended segment
// address), 04 (extended linear address); 03 and 05 (start addresses) are
// accepted and play no part in the flat image. S-records: S0 (header), S1, S2,
// S3 (data with 16-, 24- and 32-bit addresses), S5 and S6 (the count of data
// records so far, which must match), S7, S8, S9 (termination; any of them ends
// any file). Hexadecimal digits may be of either case; lines end with LF or
// CR LF, and blank lines are ignored.
//
// A well-formed file is still refused when data records overlap with
// different bytes (the same bytes twice are fine), when it holds no data, or
// when its flat image would be longer than the limit, which is found before
// the flat image is allocated.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantix {

enum class ImageFileFormat { Raw, IntelHex, SRecord };

// "raw binary", "Intel HEX", "S-record"
const char* ImageFileFormatName(ImageFileFormat format);

// The text form a file's name gives it (above); nullopt for any other name.
std::optional<ImageFileFormat> ImageFileFormatByName(std::string_view path);

// The text form that content could be in, judged by its first character
// after blank lines (':' Intel HEX, 'S' S-records); nullopt when it can be
// neither. Only a whole parse tells.
std::optional<ImageFileFormat> TextFormatCandidate(const uint8_t* content, size_t size);

struct STextImage {
    // Every record's syntax and checksum, and the end record, are right: the
    // file is in this format, even when no image can be made of it.
    bool wellFormed = false;
    // Why no image was made, naming the line where there is one; empty when it was.
    std::string error;
    uint32_t lowestAddr = 0;     // the address of the image's first byte
    std::vector<uint8_t> image;  // the flat image; empty when refused
};

// Parses text in `format` (IntelHex or SRecord) into the flat image; a flat
// image longer than maxSize bytes is refused.
STextImage ParseTextImage(ImageFileFormat format, const uint8_t* text, size_t size, uint32_t maxSize);

}  // namespace vantix
