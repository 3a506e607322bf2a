#pragma once
// Flat images written as Intel HEX or Motorola S-records, for the tests; made
// from the formats' definitions, independently of the loader's parser.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantix::test {

// One Intel HEX record, ":LLAAAATT<data>CC", without a line end; the length
// and the checksum (the two's complement of the sum of the other bytes) are
// computed.
std::string IntelHexRecord(uint8_t type, uint16_t offset, const std::vector<uint8_t>& data = {});
// One S-record, "S<type><count><address><data><checksum>", without a line
// end; the address takes 2, 3 or 4 bytes as the type says, the count and the
// checksum (the ones' complement of the sum of count, address and data) are
// computed.
std::string SRecord(int type, uint32_t address, const std::vector<uint8_t>& data = {});

struct STextWriteOptions {
    size_t bytesPerRecord = 16;
    const char* lineEnd = "\r\n";
};

// `image` as Intel HEX from `address` on: an extended linear address record
// (04) wherever the upper 16 bits change, records that do not cross a 64 KiB
// boundary, a start linear address record (05) and the end-of-file record.
std::string ToIntelHex(const std::vector<uint8_t>& image, uint32_t address, const STextWriteOptions& options = {});
// `image` as S-records from `address` on: a header (S0), data records with
// addresses of `addressBytes` bytes (2 S1, 3 S2, 4 S3), the record count (S5,
// or S6 beyond 65,535) and the matching termination record (S9, S8, S7).
std::string ToSRecords(const std::vector<uint8_t>& image, uint32_t address, int addressBytes = 4,
                       const STextWriteOptions& options = {});

// The text as bytes, to write into a file.
std::vector<uint8_t> TextBytes(const std::string& text);

}  // namespace vantix::test
