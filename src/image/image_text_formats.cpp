/*
 * Turns Intel HEX or S-record text into one contiguous image, or into an error that names the line
 * at fault where there is one. ParseTextImage picks the parser; the parser takes lines from
 * CLines, decodes their digits with DecodeHex and checks length and checksum before it acts on the
 * record type. Data goes into CFlatImage as address-tagged chunks, and the image is built from
 * them after the last line has been read, since the lowest address is not known earlier.
 * CTextParse keeps a file that breaks the format apart from a well-formed one whose data cannot be
 * used. The two lookups by name and by first character suggest a format without parsing anything.
 */
#include "base/hex.h"
#include "image/image_text_formats.h"

#include <algorithm>
#include <cctype>

#include "base/format_text.h"

namespace vantix {

namespace {

// A character as a message names it: printable ones quoted, others by value.
std::string CharText(uint8_t c)
{
    // Printable means ASCII 0x20 to 0x7E here, so a tab or a byte of a UTF-8 sequence is shown by
    // value and cannot garble the message.
    if (c >= 0x20 && c < 0x7F) return FormatText("'%c'", static_cast<char>(c));
    return FormatText("byte 0x%02X", c);
}

// The text one line at a time, numbered from 1, without its line end and
// trailing blanks. A final line end opens no further line.
class CLines {
public:
    // The text is not copied: it must outlive this object and the views that Next hands out.
    CLines(const uint8_t* text, size_t size) : m_text(reinterpret_cast<const char*>(text)), m_size(size) {}

    bool Next(std::string_view& line)
    {
        if (m_pos >= m_size) return false;
        const char* begin = m_text + m_pos;
        const char* newline = static_cast<const char*>(std::char_traits<char>::find(begin, m_size - m_pos, '\n'));
        const size_t length = newline ? static_cast<size_t>(newline - begin) : m_size - m_pos;
        // Steps over the line feed too. A last line without one leaves m_pos one past m_size (text
        // "ab": 0 becomes 3), which is why the end test is >= and not ==.
        m_pos += length + 1;
        ++m_number;
        line = std::string_view(begin, length);
        // Taking off '\r' makes CR LF files read like LF ones, and a line of blanks becomes empty,
        // which the parsers skip. Leading blanks stay and fail the parsers' test of the first
        // character.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        return true;
    }
    // The number of the line Next gave last, and still that number once Next has returned false; 0
    // when there was no line at all.
    size_t Number() const { return m_number; }

private:
    const char* m_text;
    size_t m_size;
    size_t m_pos = 0;
    size_t m_number = 0;
};

// The bytes that line's hexadecimal digits from `first` on stand for; false
// with the reason in `what`.
bool DecodeHex(std::string_view line, size_t first, std::vector<uint8_t>& bytes, std::string& what)
{
    // Rounds down, so an odd last digit has no byte of its own. The caller must make sure that
    // `first` is not past the end of the line, or the subtraction would wrap.
    bytes.resize((line.size() - first) / 2);
    for (size_t i = first; i < line.size(); ++i) {
        const int value = HexDigitValue(static_cast<char>(line[i]));
        if (value < 0) {
            what = FormatText("column %zu holds %s, not a hexadecimal digit", i + 1,
                              CharText(static_cast<uint8_t>(line[i])).c_str());
            return false;
        }
        const size_t k = (i - first) / 2;
        // The high digit comes first: "3A" stores 0x30, then 0x30 | 0x0A = 0x3A. The bounds test
        // skips the unpaired digit of an odd line, which is still checked for being hexadecimal
        // and is reported below.
        if (k < bytes.size()) bytes[k] = static_cast<uint8_t>((i - first) % 2 == 0 ? value << 4 : bytes[k] | value);
    }
    if ((line.size() - first) % 2 != 0) {
        what = FormatText("an odd number of hexadecimal digits (%zu)", line.size() - first);
        return false;
    }
    return true;
}

// The data records of a file, in file order, and the flat image made of them.
class CFlatImage {
public:
    // Copies the bytes, so the parsers can reuse their record buffer for the next line. The caller
    // must have checked that addr + count does not exceed 0x100000000.
    void Add(uint32_t addr, const uint8_t* data, size_t count, size_t line)
    {
        // A data record without bytes leaves no trace: its address does not stretch the image, and
        // a file of such records alone counts as holding no data.
        if (count == 0) return;
        // The chunk notes an index into the pool, not a pointer, because the pool may move as it
        // grows. It has to be taken before the insert below, while the pool's size is still where
        // these bytes will begin.
        m_chunks.push_back({addr, static_cast<uint32_t>(count), m_pool.size(), line});
        m_pool.insert(m_pool.end(), data, data + count);
    }

    // Fills result.image and result.lowestAddr, or result.error.
    void Build(const char* format, uint32_t maxSize, STextImage& result) const
    {
        if (m_chunks.empty()) {
            result.error = FormatText("%s: the file holds no data", format);
            return;
        }
        uint32_t lowest = UINT32_MAX;
        // One past the highest address, in 64 bits because data that includes the byte at
        // 0xFFFFFFFF ends at 0x100000000.
        uint64_t end = 0;
        for (const SChunk& c : m_chunks) {
            lowest = std::min(lowest, c.addr);
            end = std::max(end, uint64_t{c.addr} + c.count);
        }
        // With 16 bytes at 0x08000000 and 4 at 0x08000100, end is 0x08000104 and the span 0x104,
        // or 260 bytes. Two small records far apart can thus exceed the limit.
        const uint64_t span = end - lowest;
        if (span > maxSize) {
            result.error = FormatText("%s: the data runs from 0x%08X to 0x%08llX, %llu bytes, more than the %u "
                                      "bytes an image may hold",
                                      format, lowest, static_cast<unsigned long long>(end - 1),
                                      static_cast<unsigned long long>(span), maxSize);
            return;
        }
        std::vector<uint8_t> image(static_cast<size_t>(span), 0xFF);
        // A separate map of the bytes set is needed because 0xFF may be real data as well as
        // filler, so the image alone cannot show an overlap.
        std::vector<uint8_t> written(static_cast<size_t>(span), 0);
        for (size_t k = 0; k < m_chunks.size(); ++k) {
            const SChunk& c = m_chunks[k];
            const size_t at = c.addr - lowest;
            for (size_t i = 0; i < c.count; ++i) {
                const uint8_t byte = m_pool[c.pool + i];
                if (!written[at + i]) {
                    image[at + i] = byte;
                    written[at + i] = 1;
                } else if (image[at + i] != byte) {
                    const uint32_t addr = c.addr + static_cast<uint32_t>(i);
                    // The first record to write a byte wins, so the first earlier chunk that
                    // covers the address is the one whose value is in the image.
                    result.error = FormatText("%s line %zu: the byte at 0x%08X is 0x%02X here and 0x%02X on line %zu",
                                              format, c.line, addr, byte, image[at + i], FirstLineWith(addr, k));
                    return;
                }
            }
        }
        // Set after every chunk has been placed without conflict, so an error leaves the image in
        // the result empty.
        result.lowestAddr = lowest;
        result.image = std::move(image);
    }

private:
    struct SChunk {
        uint32_t addr;
        uint32_t count;
        size_t pool;  // where its bytes begin in m_pool
        size_t line;
    };

    // The line of the first of the chunks before `before` that holds addr.
    size_t FirstLineWith(uint32_t addr, size_t before) const
    {
        // Subtracting after the >= test avoids addr + count, which would wrap to 0 in 32 bits for
        // 16 bytes at 0xFFFFFFF0.
        for (size_t k = 0; k < before; ++k)
            if (addr >= m_chunks[k].addr && addr - m_chunks[k].addr < m_chunks[k].count) return m_chunks[k].line;
        return 0;
    }

    std::vector<SChunk> m_chunks;
    std::vector<uint8_t> m_pool;
};

// What both parsers share: the first syntax error stops the parse; the first
// content error is kept while the rest is still checked for its syntax, so
// that a file well formed in this format is told from one that is not.
class CTextParse {
public:
    // Keeps the pointer, so the name must live as long as the parse; both parsers pass a literal.
    explicit CTextParse(const char* format) : m_format(format) {}

    // Leaves wellFormed false and drops any content error kept so far, since a file that breaks
    // the format is not judged by its data.
    STextImage SyntaxError(size_t line, const std::string& what) const
    {
        STextImage result;
        result.error = FormatText("%s line %zu: %s", m_format, line, what.c_str());
        return result;
    }
    void ContentError(size_t line, const std::string& what)
    {
        if (m_contentError.empty()) m_contentError = FormatText("%s line %zu: %s", m_format, line, what.c_str());
    }
    STextImage WellFormed(uint32_t maxSize) const
    {
        STextImage result;
        result.wellFormed = true;
        // A record left out for a content error is missing from the flat image, so none is built
        // and the error stands instead.
        if (!m_contentError.empty())
            result.error = m_contentError;
        else
            m_flat.Build(m_format, maxSize, result);
        return result;
    }
    CFlatImage& Flat() { return m_flat; }

private:
    const char* m_format;
    std::string m_contentError;
    CFlatImage m_flat;
};

// Works line by line: the 02 and 04 records set the base that later data records add their 16-bit
// offset to, so the order of records matters. Until the first of them the base is 0 and offsets
// are linear.
STextImage ParseIntelHex(const uint8_t* text, size_t size, uint32_t maxSize)
{
    CTextParse parse("Intel HEX");
    CLines lines(text, size);
    std::string_view line;
    std::vector<uint8_t> rec;
    std::string what;
    uint32_t base = 0;     // from the last 02 or 04 record
    bool segment = false;  // that was a 02 record: offsets wrap within 64 KiB
    size_t endLine = 0;    // the end-of-file record's
    while (lines.Next(line)) {
        const size_t n = lines.Number();
        if (line.empty()) continue;
        // Line numbers start at 1, so 0 means that no end record has been seen. Blank lines were
        // skipped above and may follow it.
        if (endLine)
            return parse.SyntaxError(n, FormatText("a record after the end-of-file record of line %zu", endLine));
        if (line[0] != ':')
            return parse.SyntaxError(n, "a record begins with ':', this line with " +
                                            CharText(static_cast<uint8_t>(line[0])));
        if (!DecodeHex(line, 1, rec, what)) return parse.SyntaxError(n, what);
        // Must come before the fields are read by index and before rec.size() - 5, which would
        // wrap for a shorter record.
        if (rec.size() < 5)
            return parse.SyntaxError(n, FormatText("%zu bytes are too few for a record (length, address, type and "
                                                   "checksum take 5)",
                                                   rec.size()));
        const size_t count = rec[0];
        if (rec.size() != count + 5)
            return parse.SyntaxError(n, FormatText("the length byte says %zu data bytes, the line holds %zu", count,
                                                   rec.size() - 5));
        uint8_t sum = 0;
        for (size_t i = 0; i + 1 < rec.size(); ++i) sum = static_cast<uint8_t>(sum + rec[i]);
        // The whole record, checksum included, sums to 0 modulo 256. For :0300300002337A1E the
        // bytes before the last sum to 0xE2, and 0x100 - 0xE2 = 0x1E. A sum of 0 gives 0x100,
        // which the cast turns into 0x00.
        const uint8_t checksum = static_cast<uint8_t>(0x100 - sum);
        if (rec.back() != checksum)
            return parse.SyntaxError(n, FormatText("checksum 0x%02X, the record's bytes call for 0x%02X", rec.back(),
                                                   checksum));

        const uint8_t type = rec[3];
        const uint32_t offset = uint32_t{rec[1]} << 8 | rec[2];
        const uint8_t* data = rec.data() + 4;
        // Each type but data has a fixed length.
        static constexpr struct {
            uint8_t type;
            size_t count;
            const char* name;
        } kFixed[] = {{0x01, 0, "an end-of-file record (type 01)"},
                      {0x02, 2, "an extended segment address record (type 02)"},
                      {0x03, 4, "a start segment address record (type 03)"},
                      {0x04, 2, "an extended linear address record (type 04)"},
                      {0x05, 4, "a start linear address record (type 05)"}};
        // Has to precede the lookup below: the table is in type order from 01, and type - 1 is its
        // index.
        if (type > 0x05)
            return parse.SyntaxError(n, FormatText("record type %02X is not one of Intel HEX's (00 to 05)", type));
        if (type != 0x00 && count != kFixed[type - 1].count)
            return parse.SyntaxError(n, FormatText("%s carries %zu data bytes, this one %zu", kFixed[type - 1].name,
                                                   kFixed[type - 1].count, count));
        switch (type) {
        case 0x00:
            if (segment) {
                // The segment's offsets wrap at 64 KiB.
                const size_t first = std::min<size_t>(count, 0x10000 - offset);
                parse.Flat().Add(base + offset, data, first, n);
                parse.Flat().Add(base, data + first, count - first, n);
            } else if (uint64_t{base} + offset + count > 0x100000000ull) {
                // The record itself is correct, so this is a content error: the file still counts
                // as Intel HEX and is not taken for a raw binary.
                parse.ContentError(n, "the record's data runs past address 0xFFFFFFFF");
            } else {
                parse.Flat().Add(base + offset, data, count, n);
            }
            break;
        case 0x01: endLine = n; break;
        case 0x02:
            // The segment counts in units of 16 bytes: 0x1000 gives base 0x10000.
            base = (uint32_t{data[0]} << 8 | data[1]) << 4;
            segment = true;
            break;
        case 0x04:
            // The two bytes are the upper half of the address: 0x0800 gives base 0x08000000.
            base = (uint32_t{data[0]} << 8 | data[1]) << 16;
            segment = false;
            break;
        default: break;  // 03, 05: where execution starts, no part of the image
        }
    }
    if (!endLine) return parse.SyntaxError(lines.Number(), "the file ends without an end-of-file record (type 01)");
    return parse.WellFormed(maxSize);
}

std::string NoDataExpected(char type, size_t count)
{
    return FormatText("an S%c record carries no data bytes, this one %zu", type, count);
}

// Unlike Intel HEX, a data record holds its full address, so no base carries over from line to
// line. What does carry over is the number of data records, for S5 and S6 to be checked against.
STextImage ParseSRecords(const uint8_t* text, size_t size, uint32_t maxSize)
{
    CTextParse parse("S-record");
    CLines lines(text, size);
    std::string_view line;
    std::vector<uint8_t> rec;
    std::string what;
    size_t dataRecords = 0;  // S1, S2 and S3 so far
    size_t endLine = 0;      // the termination record's
    while (lines.Next(line)) {
        const size_t n = lines.Number();
        if (line.empty()) continue;
        if (endLine)
            return parse.SyntaxError(n, FormatText("a record after the termination record of line %zu", endLine));
        if (line[0] != 'S')
            return parse.SyntaxError(n, "a record begins with 'S', this line with " +
                                            CharText(static_cast<uint8_t>(line[0])));
        // Guards the read of line[1] and keeps the start that DecodeHex is given within the line.
        if (line.size() < 2) return parse.SyntaxError(n, "the line ends before the record type");
        const char type = line[1];
        if (type < '0' || type > '9')
            return parse.SyntaxError(n, "the record type " + CharText(static_cast<uint8_t>(type)) +
                                            " is not a digit (S0 to S9)");
        if (type == '4') return parse.SyntaxError(n, "S4 is reserved, not a record type");
        if (!DecodeHex(line, 2, rec, what)) return parse.SyntaxError(n, what);
        if (rec.empty()) return parse.SyntaxError(n, "the record has no count byte");
        // The count byte covers address, data and checksum but not itself, hence the one more.
        if (rec.size() != rec[0] + size_t{1})
            return parse.SyntaxError(n, FormatText("the count byte says %u bytes follow, the line holds %zu", rec[0],
                                                   rec.size() - 1));
        const size_t addrBytes = (type == '2' || type == '6' || type == '8') ? 3 : (type == '3' || type == '7') ? 4 : 2;
        // Ensures that the address bytes are there to read and that the data count worked out
        // below cannot wrap.
        if (rec[0] < addrBytes + 1)
            return parse.SyntaxError(n, FormatText("an S%c record holds a %zu-byte address and a checksum, more than "
                                                   "its count of %u bytes",
                                                   type, addrBytes, rec[0]));
        uint8_t sum = 0;
        for (size_t i = 0; i + 1 < rec.size(); ++i) sum = static_cast<uint8_t>(sum + rec[i]);
        // The ones' complement of the sum, not the two's complement of Intel HEX: for S9030000FC
        // the sum is 0x03 and the checksum 0xFC.
        const uint8_t checksum = static_cast<uint8_t>(~sum);
        if (rec.back() != checksum)
            return parse.SyntaxError(n, FormatText("checksum 0x%02X, the record's bytes call for 0x%02X", rec.back(),
                                                   checksum));

        uint32_t addr = 0;
        for (size_t i = 0; i < addrBytes; ++i) addr = addr << 8 | rec[1 + i];
        const uint8_t* data = rec.data() + 1 + addrBytes;
        const size_t count = rec[0] - addrBytes - 1;
        switch (type) {
        case '0': break;  // a header: a name or a version, no part of the image
        case '1':
        case '2':
        case '3':
            // Counted before the range check and even when the record has no data, because S5 and
            // S6 count records, not bytes stored.
            ++dataRecords;
            if (uint64_t{addr} + count > 0x100000000ull)
                parse.ContentError(n, "the record's data runs past address 0xFFFFFFFF");
            else
                parse.Flat().Add(addr, data, count, n);
            break;
        case '5':
        case '6':
            if (count != 0) return parse.SyntaxError(n, NoDataExpected(type, count));
            // These records hold their count in the address field. It is compared with the data
            // records read up to this point, so such a record may also stand in the middle of a
            // file.
            if (addr != dataRecords)
                return parse.SyntaxError(n, FormatText("S%c counts %u data records, the file holds %zu before it", type,
                                                       addr, dataRecords));
            break;
        default:  // '7', '8', '9': where execution starts, no part of the image
            if (count != 0) return parse.SyntaxError(n, NoDataExpected(type, count));
            endLine = n;
            break;
        }
    }
    if (!endLine)
        return parse.SyntaxError(lines.Number(), "the file ends without a termination record (S7, S8 or S9)");
    return parse.WellFormed(maxSize);
}

}  // namespace

const char* ImageFileFormatName(ImageFileFormat format)
{
    switch (format) {
    case ImageFileFormat::IntelHex: return "Intel HEX";
    case ImageFileFormat::SRecord: return "S-record";
    case ImageFileFormat::Raw: break;
    }
    return "raw binary";
}

std::optional<ImageFileFormat> ImageFileFormatByName(std::string_view path)
{
    // Both separators are cut off first, so that a dot in a directory name is not taken for an
    // extension: "build.hex/app" has none.
    const size_t slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::string ext(name.substr(dot + 1));
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a non-ASCII byte in the path can be where char is signed.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "hex" || ext == "ihx" || ext == "ihex") return ImageFileFormat::IntelHex;
    if (ext == "s19" || ext == "s28" || ext == "s37" || ext == "srec" || ext == "mot" || ext == "s")
        return ImageFileFormat::SRecord;
    return std::nullopt;
}

std::optional<ImageFileFormat> TextFormatCandidate(const uint8_t* content, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        const uint8_t c = content[i];
        if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
        if (c == ':') return ImageFileFormat::IntelHex;
        if (c == 'S') return ImageFileFormat::SRecord;
        // The first character that is not blank settles it, so a raw binary is usually dismissed
        // after a few bytes.
        return std::nullopt;
    }
    return std::nullopt;
}

STextImage ParseTextImage(ImageFileFormat format, const uint8_t* text, size_t size, uint32_t maxSize)
{
    switch (format) {
    case ImageFileFormat::IntelHex: return ParseIntelHex(text, size, maxSize);
    case ImageFileFormat::SRecord: return ParseSRecords(text, size, maxSize);
    case ImageFileFormat::Raw: break;
    }
    // Raw has no parser: the result carries an error, and wellFormed stays false.
    STextImage none;
    none.error = "a raw binary is not text";
    return none;
}

}  // namespace vantix
