/*
 * Turns a flat image into Intel HEX or S-record text. ToIntelHex and ToSRecords cut the image into
 * pieces and add the surrounding records, while IntelHexRecord and SRecord frame one record with
 * its count and checksum. Each record is built as raw bytes first, so that the checksum is summed
 * over the same bytes that are then printed as hex.
 */
#include "support/text_image_writer.h"

#include <algorithm>
#include <stdexcept>

namespace vantix::test {

namespace {

void AppendHexByte(std::string& text, uint8_t byte)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
}

}  // namespace

std::string IntelHexRecord(uint8_t type, uint16_t offset, const std::vector<uint8_t>& data)
{
    if (data.size() > 255) throw std::invalid_argument("an Intel HEX record holds at most 255 data bytes");
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(data.size()), static_cast<uint8_t>(offset >> 8),
                                  static_cast<uint8_t>(offset), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : bytes) sum += b;
    // The outer mask turns 0x100 into 0 when the sum's low byte is 0. Type 04 with data 08 00 sums
    // to 0x0E, so the checksum is F2 and the record ":020000040800F2".
    bytes.push_back(static_cast<uint8_t>((0x100 - (sum & 0xFF)) & 0xFF));
    std::string text = ":";
    for (uint8_t b : bytes) AppendHexByte(text, b);
    return text;
}

std::string SRecord(int type, uint32_t address, const std::vector<uint8_t>& data)
{
    const int addressBytes = (type == 2 || type == 6 || type == 8) ? 3 : (type == 3 || type == 7) ? 4 : 2;
    // The count covers address, data and checksum, so a 4-byte address leaves room for 250 data
    // bytes.
    if (data.size() + addressBytes + 1 > 255) throw std::invalid_argument("an S-record's count is one byte");
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(data.size() + addressBytes + 1)};
    for (int i = addressBytes - 1; i >= 0; --i) bytes.push_back(static_cast<uint8_t>(address >> (8 * i)));
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : bytes) sum += b;
    // For type 9 at address 0 the bytes are 03 00 00, the sum is 3 and the record reads
    // "S9030000FC".
    bytes.push_back(static_cast<uint8_t>(~sum & 0xFF));
    std::string text = "S";
    text += static_cast<char>('0' + type);
    for (uint8_t b : bytes) AppendHexByte(text, b);
    return text;
}

std::string ToIntelHex(const std::vector<uint8_t>& image, uint32_t address, const STextWriteOptions& options)
{
    std::string text;
    auto line = [&](const std::string& record) { text += record + options.lineEnd; };
    uint32_t upper = 0;  // what the reader assumes before any 04 record
    size_t done = 0;
    while (done < image.size()) {
        const uint32_t at = address + static_cast<uint32_t>(done);
        // An image that starts below 0x10000 gets no 04 record until it crosses into the next 64
        // KiB.
        if ((at >> 16) != upper) {
            upper = at >> 16;
            line(IntelHexRecord(0x04, 0, {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)}));
        }
        // A record's offset has 16 bits, so a record must end where the upper half changes: at
        // 0x0800FFF8 only 8 bytes fit, and the next record follows a new 04 record.
        const size_t toBoundary = 0x10000 - (at & 0xFFFF);
        const size_t n = std::min({options.bytesPerRecord, image.size() - done, toBoundary});
        line(IntelHexRecord(0x00, static_cast<uint16_t>(at), {image.begin() + done, image.begin() + done + n}));
        done += n;
    }
    line(IntelHexRecord(0x05, 0,
                        {static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16),
                         static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)}));
    line(IntelHexRecord(0x01, 0));
    return text;
}

std::string ToSRecords(const std::vector<uint8_t>& image, uint32_t address, int addressBytes,
                       const STextWriteOptions& options)
{
    if (addressBytes < 2 || addressBytes > 4) throw std::invalid_argument("S-record addresses take 2 to 4 bytes");
    // Both types follow from the address width: 4 bytes give data type 3 and end type 7.
    const int dataType = addressBytes - 1;  // S1, S2, S3
    const int endType = 11 - addressBytes;  // S9, S8, S7
    std::string text;
    auto line = [&](const std::string& record) { text += record + options.lineEnd; };
    const std::string header = "vantix test";
    line(SRecord(0, 0, {header.begin(), header.end()}));
    size_t records = 0;
    for (size_t done = 0; done < image.size(); ++records) {
        const size_t n = std::min(options.bytesPerRecord, image.size() - done);
        const uint32_t at = address + static_cast<uint32_t>(done);
        line(SRecord(dataType, at, {image.begin() + done, image.begin() + done + n}));
        done += n;
    }
    // The count takes the place of the address, two bytes in S5 and three in S6. It covers the
    // data records only, not the header.
    line(SRecord(records <= 0xFFFF ? 5 : 6, static_cast<uint32_t>(records)));
    line(SRecord(endType, address));
    return text;
}

std::vector<uint8_t> TextBytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace vantix::test
