/*
 * Turns RGBA pixels into a PNG file and reads such a file back. Writing puts a filter byte before
 * each row, wraps the rows in a zlib stream of stored blocks, and frames that stream as chunks
 * between the signature and IEND. Reading undoes these layers in the opposite order and gives up
 * at the first check that fails. Both directions share the checksum helpers: a CRC-32 for each
 * chunk and one Adler-32 over the unpacked rows.
 */
#include "png_writer.h"

#include <array>
#include <fstream>
#include <iterator>

namespace vantix::test {

namespace {

// Both sums are reduced after each byte, so they stay below 65521 and b fits the upper 16 bits.
// The single byte 1 gives a = 2 and b = 2, hence 0x00020002.
uint32_t Adler32(const std::vector<uint8_t>& data)
{
    uint32_t a = 1, b = 0;
    for (uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0)
{
    // Built once, on the first call; entry n is the remainder of byte n after eight shifts of the
    // reflected polynomial.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // Inverting here undoes the inversion at the return, so an earlier result passed as crc
    // continues that checksum.
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void PutBe32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t GetBe32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    PutBe32(out, static_cast<uint32_t>(data.size()));
    // The CRC covers the type and the data but not the length, so its start is marked after the
    // length is written.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBe32(out, Crc32(out.data() + start, out.size() - start));
}

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

}  // namespace

bool WritePng(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba)
{
    if (rgba.size() != size_t(width) * height * 4) return false;
    // Each row: filter byte 0, then its pixels.
    std::vector<uint8_t> raw;
    raw.reserve(size_t(height) * (1 + size_t(width) * 4));
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        const auto row = rgba.begin() + static_cast<std::ptrdiff_t>(size_t(y) * width * 4);
        raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(width) * 4);
    }
    // zlib: a header, stored blocks of at most 65535 bytes, the Adler-32.
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t offset = 0;
    // The body runs at least once, so even an image without rows gets the final block the stream
    // needs. 300 x 120 pixels make 144120 bytes, split into 65535, 65535 and 13050.
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - offset);
        const bool last = offset + n == raw.size();
        z.push_back(last ? 1 : 0);
        // Length and complement go low byte first, unlike PNG's own numbers: 13050 is 0x32FA,
        // written FA 32 05 CD.
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(offset),
                 raw.begin() + static_cast<std::ptrdiff_t>(offset + n));
        offset += n;
    } while (offset < raw.size());
    // The checksum is taken over the rows with their filter bytes, not over the block headers.
    PutBe32(z, Adler32(raw));

    std::vector<uint8_t> header;
    PutBe32(header, width);
    PutBe32(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, filter 0, no interlace

    std::vector<uint8_t> file(std::begin(kSignature), std::end(kSignature));
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", z);
    PutChunk(file, "IEND", {});
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(out);
}

bool ReadStoredPng(const std::string& path, uint32_t& width, uint32_t& height, std::vector<uint8_t>& rgba)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 8 || !std::equal(std::begin(kSignature), std::end(kSignature), file.begin())) return false;
    std::vector<uint8_t> z;
    // Twelve bytes is the smallest chunk: length, type and CRC around no data.
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = GetBe32(&file[at]);
        if (at + 12 + length > file.size()) return false;
        const std::string type(file.begin() + static_cast<std::ptrdiff_t>(at + 4), file.begin() + static_cast<std::ptrdiff_t>(at + 8));
        if (Crc32(&file[at + 4], length + 4) != GetBe32(&file[at + 8 + length])) return false;
        const uint8_t* data = &file[at + 8];
        if (type == "IHDR") {
            // These are set before the later checks, so a false return can leave width and height
            // changed.
            width = GetBe32(data);
            height = GetBe32(data + 4);
        } else if (type == "IDAT") {
            // The zlib stream may be spread over several IDAT chunks, so their data is joined
            // before unpacking.
            z.insert(z.end(), data, data + length);
        }
        at += 12 + length;
    }
    // A zlib header without a preset dictionary, its check a multiple of 31.
    if (z.size() < 6 || (z[0] & 0x0F) != 8 || (z[0] << 8 | z[1]) % 31 != 0 || (z[1] & 0x20)) return false;
    std::vector<uint8_t> raw;
    size_t at = 2;
    for (;;) {
        if (at + 5 > z.size()) return false;
        const bool last = z[at] & 1;
        const size_t n = z[at + 1] | size_t(z[at + 2]) << 8;
        at += 5;
        if (at + n > z.size()) return false;
        raw.insert(raw.end(), z.begin() + static_cast<std::ptrdiff_t>(at), z.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        if (last) break;
    }
    // Exactly the four checksum bytes must follow the final block.
    if (at + 4 != z.size() || GetBe32(&z[at]) != Adler32(raw)) return false;
    const size_t stride = 1 + size_t(width) * 4;
    // With the size proven, the loop below can index whole rows; 300 x 120 needs 1201 * 120 =
    // 144120 bytes.
    if (raw.size() != stride * height) return false;
    rgba.clear();
    for (uint32_t y = 0; y < height; ++y) {
        if (raw[y * stride] != 0) return false;
        rgba.insert(rgba.end(), raw.begin() + static_cast<std::ptrdiff_t>(y * stride + 1),
                    raw.begin() + static_cast<std::ptrdiff_t>((y + 1) * stride));
    }
    return true;
}

}  // namespace vantix::test
