// Intel HEX and S-records parsed into the flat image, and how a file's form
// is chosen.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/image_load.h"
#include "image/image_text_formats.h"
#include "support/image_builder.h"
#include "support/text_image_writer.h"

namespace vantix {
namespace {

using test::Bytes;
using test::IntelHexRecord;
using test::SRecord;
using Format = ImageFileFormat;

// The last record gets a line end too. Record i of the list stands on line i + 1, which is the
// number the error messages are checked against; an empty string makes a blank line that counts.
std::string Lines(const std::vector<std::string>& records, const char* end = "\r\n")
{
    std::string text;
    for (const std::string& r : records) text += r + end;
    return text;
}

// The length comes from the string, so embedded NUL bytes reach the parser. The default limit is
// the one for images, 8388608 bytes; tests of the limit pass a smaller one.
STextImage Parse(Format format, const std::string& text, uint32_t maxSize = kMaxImageSize)
{
    return ParseTextImage(format, reinterpret_cast<const uint8_t*>(text.data()), text.size(), maxSize);
}

// Builds the expected image for data with a hole in it. The front part is taken by value, so it
// can be extended and returned without touching the caller's bytes.
Bytes WithGap(Bytes front, size_t gap, const Bytes& back)
{
    front.insert(front.end(), gap, 0xFF);
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

// The end-of-file record, ":00000001FF", which a valid Intel HEX file must end with. Tests leave
// it out only to see the parser complain.
const std::string kHexEnd = IntelHexRecord(0x01, 0);

// --- Records as the definitions write them --------------------------------

TEST(TextImageWriter, RecordsAsTheFormatsDefineThem)
{
    // The examples are worked by hand: the Intel HEX checksum makes the sum
    // of all bytes 0, the S-record checksum makes it 0xFF.
    EXPECT_EQ(IntelHexRecord(0x00, 0x0000, {1, 2, 3}), ":03000000010203F7");
    // 0x01 + 0xFF = 0x100, whose low byte is 0.
    EXPECT_EQ(IntelHexRecord(0x01, 0x0000), ":00000001FF");
    // 0x02 + 0x04 + 0x08 = 0x0E, and 0x100 - 0x0E = 0xF2.
    EXPECT_EQ(IntelHexRecord(0x04, 0x0000, {0x08, 0x00}), ":020000040800F2");
    // The count 06 covers 2 address bytes, 3 data bytes and the checksum: 0x06 + 1 + 2 + 3 = 0x0C,
    // and 0xFF - 0x0C = 0xF3.
    EXPECT_EQ(SRecord(1, 0x0000, {1, 2, 3}), "S1060000010203F3");
    EXPECT_EQ(SRecord(9, 0x0000), "S9030000FC");
    // S3 has a 4-byte address, so one data byte also gives count 06. The sum 0x06 + 0x08 + 0x40 +
    // 0xAA is 0xF8, which leaves 0x07.
    EXPECT_EQ(SRecord(3, 0x08004000, {0xAA}), "S30608004000AA07");
    // S2 has a 3-byte address: 0x04 + 0x12 + 0x34 + 0x56 = 0xA0, which leaves 0x5F.
    EXPECT_EQ(SRecord(2, 0x123456), "S2041234565F");
}

// --- Valid files ------------------------------------------------------------

struct SValidCase {
    const char* name;
    Format format;
    std::string text;
    // The lowest address that holds data, and so the address of image[0]. Records need not come in
    // address order, so it may come from a later one.
    uint32_t lowest;
    // The bytes from the lowest to the highest address with data, holes included as 0xFF.
    Bytes image;
};

TEST(ParseTextImage, ValidFilesOfEveryRecordType)
{
    // The four bytes go to 0xFFFE, 0xFFFF, 0 and 1, so the image spans the whole segment. Without
    // the wrap it would be just 4 bytes from 0xFFFE.
    Bytes wrapped(0x10000, 0xFF);  // 02 segment 0, data at FFFE..0001: the offset wraps
    wrapped[0] = 3;
    wrapped[1] = 4;
    wrapped[0xFFFE] = 1;
    wrapped[0xFFFF] = 2;
    // Data at 0x00 and 0x10 spans 17 bytes, with 15 filler bytes between.
    Bytes outOfOrder(17, 0xFF);
    outOfOrder[0] = 1;
    outOfOrder[16] = 2;
    // A segment value counts in units of 16: 0x1000 with offset 0x10 gives 0x10010. Records 02 and
    // 04 replace each other's base and don't add up: segment 0x0010 puts 1 at 0x100, a linear base
    // of 0 puts 2 at 0x101, and the segment again puts 3 at 0x102. Had the bases been added, the 2
    // would have landed at 0x201.
    const SValidCase cases[] = {
        {"hex: data and end", Format::IntelHex, Lines({IntelHexRecord(0x00, 0x0010, {1, 2, 3}), kHexEnd}), 0x10,
         {1, 2, 3}},
        {"hex: 04 extended linear address", Format::IntelHex,
         Lines({IntelHexRecord(0x04, 0, {0x08, 0x00}), IntelHexRecord(0x00, 0x4000, {0xAA, 0xBB}), kHexEnd}),
         0x08004000, {0xAA, 0xBB}},
        {"hex: 02 extended segment address", Format::IntelHex,
         Lines({IntelHexRecord(0x02, 0, {0x10, 0x00}), IntelHexRecord(0x00, 0x0010, {7}), kHexEnd}), 0x10010, {7}},
        {"hex: a segment's offsets wrap at 64 KiB", Format::IntelHex,
         Lines({IntelHexRecord(0x02, 0, {0x00, 0x00}), IntelHexRecord(0x00, 0xFFFE, {1, 2, 3, 4}), kHexEnd}), 0,
         wrapped},
        {"hex: 02 then 04 then 02", Format::IntelHex,
         Lines({IntelHexRecord(0x02, 0, {0x00, 0x10}), IntelHexRecord(0x00, 0x0000, {1}),
                IntelHexRecord(0x04, 0, {0x00, 0x00}), IntelHexRecord(0x00, 0x0101, {2}),
                IntelHexRecord(0x02, 0, {0x00, 0x10}), IntelHexRecord(0x00, 0x0002, {3}), kHexEnd}),
         0x100, {1, 2, 3}},
        {"hex: 03 and 05 start addresses play no part", Format::IntelHex,
         Lines({IntelHexRecord(0x03, 0, {0x12, 0x34, 0x56, 0x78}), IntelHexRecord(0x00, 0x0000, {5}),
                IntelHexRecord(0x05, 0, {0x08, 0x00, 0x41, 0x01}), kHexEnd}),
         0, {5}},
        {"hex: a gap is filled with 0xFF", Format::IntelHex,
         Lines({IntelHexRecord(0x00, 0x0000, {1}), IntelHexRecord(0x00, 0x0004, {2}), kHexEnd}), 0,
         WithGap({1}, 3, {2})},
        {"hex: records out of address order", Format::IntelHex,
         Lines({IntelHexRecord(0x00, 0x0010, {2}), IntelHexRecord(0x00, 0x0000, {1}), kHexEnd}), 0, outOfOrder},
        {"hex: the same bytes twice", Format::IntelHex,
         Lines({IntelHexRecord(0x00, 0x0000, {1, 2, 3}), IntelHexRecord(0x00, 0x0001, {2, 3, 4}), kHexEnd}), 0,
         {1, 2, 3, 4}},
        {"hex: a data record without data", Format::IntelHex,
         Lines({IntelHexRecord(0x00, 0x0100, {}), IntelHexRecord(0x00, 0x0002, {9}), kHexEnd}), 2, {9}},
        {"hex: lower case, LF, blank lines, trailing blanks", Format::IntelHex,
         "\n:03000000010203f7 \n\n:00000001ff\t\n\n", 0, {1, 2, 3}},
        {"hex: no line end after the last record", Format::IntelHex,
         IntelHexRecord(0x00, 0, {1}) + "\n" + kHexEnd, 0, {1}},
        {"srec: S0, S1, S9", Format::SRecord,
         Lines({SRecord(0, 0, {'h', 'd', 'r'}), SRecord(1, 0x1234, {1, 2}), SRecord(9, 0x1234)}), 0x1234, {1, 2}},
        {"srec: S2 and S8", Format::SRecord, Lines({SRecord(2, 0x123456, {1, 2, 3}), SRecord(8, 0)}), 0x123456,
         {1, 2, 3}},
        {"srec: S3, S5 and S7", Format::SRecord,
         Lines({SRecord(3, 0x08004000, {1, 2}), SRecord(3, 0x08004004, {3}), SRecord(5, 2), SRecord(7, 0x08004000)}),
         0x08004000, WithGap({1, 2}, 2, {3})},
        {"srec: S6 counts too", Format::SRecord,
         Lines({SRecord(1, 0x0010, {1}), SRecord(6, 1), SRecord(9, 0)}), 0x10, {1}},
        {"srec: S1 and S3 in one file, any termination ends it", Format::SRecord,
         Lines({SRecord(3, 0x00010000, {2}), SRecord(1, 0xFFFF, {1}), SRecord(8, 0)}), 0xFFFF, {1, 2}},
        {"srec: the same bytes twice", Format::SRecord,
         Lines({SRecord(1, 0, {1, 2}), SRecord(1, 1, {2, 3}), SRecord(9, 0)}), 0, {1, 2, 3}},
        {"srec: lower case and LF", Format::SRecord, "S1060000010203f3\nS9030000fc\n", 0, {1, 2, 3}},
    };
    for (const SValidCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Bytes given twice are accepted as long as they agree. S5 and S6 count the data records
        // before them, so an S0 header is left out of that count.
        const STextImage parsed = Parse(c.format, c.text);
        EXPECT_TRUE(parsed.wellFormed);
        EXPECT_EQ(parsed.error, "");
        // A data record without data doesn't move this: in the case with an empty record at 0x0100
        // and one byte at 2, the lowest address is 2.
        EXPECT_EQ(parsed.lowestAddr, c.lowest);
        EXPECT_EQ(parsed.image, c.image);
    }
}

// Writer and parser are run against each other here. The hand-worked records above keep the writer
// honest, so that a mistake shared by both would still show.
TEST(ParseTextImage, WrittenImagesComeBackByteForByte)
{
    const Bytes image = test::McuImage();
    // One data byte is the shortest useful record, 255 the most that the Intel HEX length byte can
    // state.
    for (size_t perRecord : {1u, 16u, 32u, 255u}) {
        SCOPED_TRACE(perRecord);
        const test::STextWriteOptions options{perRecord, "\r\n"};
        const STextImage hex = Parse(Format::IntelHex, test::ToIntelHex(image, 0x08004000, options));
        EXPECT_EQ(hex.error, "");
        EXPECT_EQ(hex.lowestAddr, 0x08004000u);
        EXPECT_EQ(hex.image, image);
        // S2 addresses take 24 bits, S3 addresses 32.
        for (const auto& [addressBytes, address] : {std::pair{3, 0x00F04000u}, std::pair{4, 0x08004000u}}) {
            // The S-record count byte also covers the address and the checksum. With a 4-byte
            // address that leaves 255 - 4 - 1 = 250 data bytes, hence the cap.
            const STextImage srec = Parse(Format::SRecord, test::ToSRecords(image, address, addressBytes,
                                                                            {std::min<size_t>(perRecord, 250), "\n"}));
            EXPECT_EQ(srec.error, "");
            EXPECT_EQ(srec.lowestAddr, address);
            EXPECT_EQ(srec.image, image);
        }
    }
    // Across a 64 KiB boundary, where the writer puts a new 04 record.
    const Bytes big = test::PseudoRandomBytes(0x12000, 3);
    // The data runs from 0x0800F800 to 0x080217FF, so it crosses two such boundaries, at
    // 0x08010000 and 0x08020000.
    const STextImage hex = Parse(Format::IntelHex, test::ToIntelHex(big, 0x0800F800));
    EXPECT_EQ(hex.image, big);
    // S1 addresses have 16 bits: 0x800 bytes from 0xF800 end at 0xFFFF, the last address they can
    // reach.
    const STextImage s1 = Parse(Format::SRecord, test::ToSRecords(Bytes(big.begin(), big.begin() + 0x800), 0xF800, 2));
    EXPECT_EQ(s1.image, Bytes(big.begin(), big.begin() + 0x800));
}

// --- Malformed files --------------------------------------------------------

struct SBadCase {
    const char* name;
    Format format;
    std::string text;
    // The whole message, compared exactly. The same struct serves malformed files and well-formed
    // ones that make no image; the tests tell them apart by wellFormed.
    std::string error;
};

// A valid record with one character replaced.
std::string Spoilt(std::string record, size_t at, char c)
{
    // The position counts from 0 while the messages count columns from 1, so a change at 12 is
    // reported as column 13. The checksum is left as it was, which means that a changed data digit
    // also makes the sum wrong.
    record[at] = c;
    return record;
}

TEST(ParseTextImage, MalformedRecordsAreRefusedWithTheirLine)
{
    // By position: colon 0, length 1 to 2, address 3 to 6, type 7 to 8, data 9 to 14, checksum 15
    // to 16. Setting position 10 to '5' turns data byte 01 into 05, and the checksum called for
    // drops from F7 to F3.
    const std::string data = IntelHexRecord(0x00, 0, {1, 2, 3});  // :03000000010203F7
    // By position: type 1, count 2 to 3, address 4 to 7, data 8 to 13, checksum 14 to 15. The type
    // digit is outside the sum, so replacing it leaves a valid checksum and only the type is at
    // fault.
    const std::string s1 = SRecord(1, 0, {1, 2, 3});              // S1060000010203F3
    const SBadCase cases[] = {
        {"hex: no colon", Format::IntelHex, Lines({data, Spoilt(data, 0, 'x'), kHexEnd}),
         "Intel HEX line 2: a record begins with ':', this line with 'x'"},
        {"hex: a control character", Format::IntelHex, Lines({Spoilt(data, 0, '\x01'), kHexEnd}),
         "Intel HEX line 1: a record begins with ':', this line with byte 0x01"},
        {"hex: not a hex digit", Format::IntelHex, Lines({data, data, Spoilt(data, 12, 'G'), kHexEnd}),
         "Intel HEX line 3: column 13 holds 'G', not a hexadecimal digit"},
        {"hex: a blank inside", Format::IntelHex, Lines({Spoilt(data, 3, ' '), kHexEnd}),
         "Intel HEX line 1: column 4 holds ' ', not a hexadecimal digit"},
        {"hex: odd digits", Format::IntelHex, Lines({data.substr(0, data.size() - 1), kHexEnd}),
         "Intel HEX line 1: an odd number of hexadecimal digits (15)"},
        {"hex: too short", Format::IntelHex, Lines({":000000", kHexEnd}),
         "Intel HEX line 1: 3 bytes are too few for a record (length, address, type and checksum take 5)"},
        {"hex: colon alone", Format::IntelHex, Lines({":", kHexEnd}),
         "Intel HEX line 1: 0 bytes are too few for a record (length, address, type and checksum take 5)"},
        {"hex: length byte too large", Format::IntelHex, Lines({Spoilt(data, 2, '4'), kHexEnd}),
         "Intel HEX line 1: the length byte says 4 data bytes, the line holds 3"},
        {"hex: length byte too small", Format::IntelHex, Lines({Spoilt(data, 2, '2'), kHexEnd}),
         "Intel HEX line 1: the length byte says 2 data bytes, the line holds 3"},
        {"hex: checksum", Format::IntelHex, Lines({data, Spoilt(data, 16, '8'), kHexEnd}),
         "Intel HEX line 2: checksum 0xF8, the record's bytes call for 0xF7"},
        {"hex: a data byte changed", Format::IntelHex, Lines({Spoilt(data, 10, '5'), kHexEnd}),
         "Intel HEX line 1: checksum 0xF7, the record's bytes call for 0xF3"},
        {"hex: unknown type", Format::IntelHex, Lines({IntelHexRecord(0x06, 0, {}), kHexEnd}),
         "Intel HEX line 1: record type 06 is not one of Intel HEX's (00 to 05)"},
        {"hex: end with data", Format::IntelHex, Lines({data, IntelHexRecord(0x01, 0, {0})}),
         "Intel HEX line 2: an end-of-file record (type 01) carries 0 data bytes, this one 1"},
        {"hex: 02 of one byte", Format::IntelHex, Lines({IntelHexRecord(0x02, 0, {1}), kHexEnd}),
         "Intel HEX line 1: an extended segment address record (type 02) carries 2 data bytes, this one 1"},
        {"hex: 03 of two bytes", Format::IntelHex, Lines({IntelHexRecord(0x03, 0, {1, 2}), kHexEnd}),
         "Intel HEX line 1: a start segment address record (type 03) carries 4 data bytes, this one 2"},
        {"hex: 04 of three bytes", Format::IntelHex, Lines({IntelHexRecord(0x04, 0, {1, 2, 3}), kHexEnd}),
         "Intel HEX line 1: an extended linear address record (type 04) carries 2 data bytes, this one 3"},
        {"hex: 05 of none", Format::IntelHex, Lines({IntelHexRecord(0x05, 0, {}), kHexEnd}),
         "Intel HEX line 1: a start linear address record (type 05) carries 4 data bytes, this one 0"},
        {"hex: a record after the end", Format::IntelHex, Lines({data, kHexEnd, "", data}),
         "Intel HEX line 4: a record after the end-of-file record of line 2"},
        {"hex: no end", Format::IntelHex, Lines({data, data}),
         "Intel HEX line 2: the file ends without an end-of-file record (type 01)"},
        {"hex: S-records", Format::IntelHex, Lines({s1, SRecord(9, 0)}),
         "Intel HEX line 1: a record begins with ':', this line with 'S'"},
        {"srec: no S", Format::SRecord, Lines({s1, data, SRecord(9, 0)}),
         "S-record line 2: a record begins with 'S', this line with ':'"},
        {"srec: S alone", Format::SRecord, Lines({"S", SRecord(9, 0)}),
         "S-record line 1: the line ends before the record type"},
        {"srec: type not a digit", Format::SRecord, Lines({Spoilt(s1, 1, 'A'), SRecord(9, 0)}),
         "S-record line 1: the record type 'A' is not a digit (S0 to S9)"},
        {"srec: S4", Format::SRecord, Lines({Spoilt(s1, 1, '4'), SRecord(9, 0)}),
         "S-record line 1: S4 is reserved, not a record type"},
        {"srec: not a hex digit", Format::SRecord, Lines({s1, Spoilt(s1, 9, 'z'), SRecord(9, 0)}),
         "S-record line 2: column 10 holds 'z', not a hexadecimal digit"},
        {"srec: odd digits", Format::SRecord, Lines({s1 + "0", SRecord(9, 0)}),
         "S-record line 1: an odd number of hexadecimal digits (15)"},
        {"srec: no count", Format::SRecord, Lines({"S1", SRecord(9, 0)}),
         "S-record line 1: the record has no count byte"},
        {"srec: count too large", Format::SRecord, Lines({Spoilt(s1, 3, '7'), SRecord(9, 0)}),
         "S-record line 1: the count byte says 7 bytes follow, the line holds 6"},
        {"srec: count too small for the address", Format::SRecord, Lines({"S3030000FC", SRecord(7, 0)}),
         "S-record line 1: an S3 record holds a 4-byte address and a checksum, more than its count of 3 bytes"},
        {"srec: checksum", Format::SRecord, Lines({SRecord(0, 0), s1, Spoilt(s1, 15, '4'), SRecord(9, 0)}),
         "S-record line 3: checksum 0xF4, the record's bytes call for 0xF3"},
        {"srec: S5 count", Format::SRecord, Lines({s1, SRecord(5, 2), SRecord(9, 0)}),
         "S-record line 2: S5 counts 2 data records, the file holds 1 before it"},
        {"srec: S6 count", Format::SRecord, Lines({s1, s1, SRecord(6, 1), SRecord(9, 0)}),
         "S-record line 3: S6 counts 1 data records, the file holds 2 before it"},
        {"srec: S5 with data", Format::SRecord, Lines({s1, SRecord(5, 1, {0}), SRecord(9, 0)}),
         "S-record line 2: an S5 record carries no data bytes, this one 1"},
        {"srec: S7 with data", Format::SRecord, Lines({s1, SRecord(7, 0, {0, 0})}),
         "S-record line 2: an S7 record carries no data bytes, this one 2"},
        {"srec: a record after the termination", Format::SRecord, Lines({s1, SRecord(9, 0), s1}),
         "S-record line 3: a record after the termination record of line 2"},
        {"srec: no termination", Format::SRecord, Lines({SRecord(0, 0), s1, SRecord(5, 1)}),
         "S-record line 3: the file ends without a termination record (S7, S8 or S9)"},
        {"srec: Intel HEX", Format::SRecord, Lines({data, kHexEnd}),
         "S-record line 1: a record begins with 'S', this line with ':'"},
    };
    for (const SBadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const STextImage parsed = Parse(c.format, c.text);
        // This flag lets a file known only by its content be taken as raw after all, so it must be
        // false for a malformed record of either format.
        EXPECT_FALSE(parsed.wellFormed);
        EXPECT_EQ(parsed.error, c.error);
        EXPECT_TRUE(parsed.image.empty());
    }
}

// Well formed, but no image can be made of it: still this format.
TEST(ParseTextImage, WellFormedFilesThatMakeNoImage)
{
    const SBadCase cases[] = {
        {"hex: overlap with other bytes", Format::IntelHex,
         Lines({IntelHexRecord(0x00, 0x0000, {1, 2, 3, 4}), IntelHexRecord(0x00, 0x0010, {0}),
                IntelHexRecord(0x00, 0x0002, {3, 9}), kHexEnd}),
         "Intel HEX line 3: the byte at 0x00000003 is 0x09 here and 0x04 on line 1"},
        {"srec: overlap with other bytes", Format::SRecord,
         Lines({SRecord(3, 0x08000000, {1, 2}), SRecord(3, 0x08000001, {2}), SRecord(3, 0x07FFFFFF, {0, 1, 7}),
                SRecord(7, 0)}),
         "S-record line 3: the byte at 0x08000001 is 0x07 here and 0x02 on line 1"},
        {"hex: data far apart", Format::IntelHex,
         Lines({IntelHexRecord(0x04, 0, {0x08, 0x00}), IntelHexRecord(0x00, 0x0000, {1}),
                IntelHexRecord(0x04, 0, {0x09, 0x00}), IntelHexRecord(0x00, 0x0000, {2}), kHexEnd}),
         "Intel HEX: the data runs from 0x08000000 to 0x09000000, 16777217 bytes, more than the 8388608 bytes an "
         "image may hold"},
        {"srec: one byte beyond the limit", Format::SRecord,
         Lines({SRecord(3, 0x08000000, {1}), SRecord(3, 0x08800000, {2}), SRecord(7, 0)}),
         "S-record: the data runs from 0x08000000 to 0x08800000, 8388609 bytes, more than the 8388608 bytes an "
         "image may hold"},
        {"hex: past 4 GiB", Format::IntelHex,
         Lines({IntelHexRecord(0x04, 0, {0xFF, 0xFF}), IntelHexRecord(0x00, 0xFFFF, {1, 2}), kHexEnd}),
         "Intel HEX line 2: the record's data runs past address 0xFFFFFFFF"},
        {"srec: past 4 GiB", Format::SRecord, Lines({SRecord(3, 0xFFFFFFFE, {1, 2, 3}), SRecord(7, 0)}),
         "S-record line 1: the record's data runs past address 0xFFFFFFFF"},
        {"hex: no data", Format::IntelHex, Lines({IntelHexRecord(0x05, 0, {0, 0, 0, 0}), kHexEnd}),
         "Intel HEX: the file holds no data"},
        {"srec: no data", Format::SRecord, Lines({SRecord(0, 0, {'x'}), SRecord(1, 0x100, {}), SRecord(9, 0)}),
         "S-record: the file holds no data"},
    };
    for (const SBadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const STextImage parsed = Parse(c.format, c.text);
        // True although there is an error: the records are sound and only the image can't be made.
        // Such a file is refused under any name and not retried as raw.
        EXPECT_TRUE(parsed.wellFormed);
        EXPECT_EQ(parsed.error, c.error);
        EXPECT_TRUE(parsed.image.empty());
    }
}

TEST(ParseTextImage, TheLimitIsTheFlatImagesLengthNotTheData)
{
    // Two data bytes, at 0 and 0x0F, make a flat image of 16 bytes.
    const std::string two = Lines({IntelHexRecord(0x00, 0x0000, {1}), IntelHexRecord(0x00, 0x000F, {2}), kHexEnd});
    // The limit itself is still allowed; one less is not.
    EXPECT_EQ(Parse(Format::IntelHex, two, 16).image.size(), 16u);
    EXPECT_EQ(Parse(Format::IntelHex, two, 15).error,
              "Intel HEX: the data runs from 0x00000000 to 0x0000000F, 16 bytes, more than the 15 bytes an image may "
              "hold");
    // Data at both ends of the address space: refused, not allocated.
    const std::string ends = Lines({SRecord(3, 0x00000000, {1}), SRecord(3, 0xFFFFFFFF, {2}), SRecord(7, 0)});
    // The span is 0xFFFFFFFF + 1 = 4294967296, which does not fit in 32 bits. Computed in 32 bits
    // it would be 0 and pass the limit.
    EXPECT_EQ(Parse(Format::SRecord, ends).error,
              "S-record: the data runs from 0x00000000 to 0xFFFFFFFF, 4294967296 bytes, more than the 8388608 bytes "
              "an image may hold");
}

// --- Which form a file has --------------------------------------------------

TEST(ImageFileFormat, ByTheNamesExtension)
{
    // What counts is the text after the last dot of the last path component, in upper or lower
    // case. Both slashes separate components, so a folder called images.hex says nothing about the
    // file in it, and a bare "hex" has no extension.
    const struct {
        const char* path;
        std::optional<Format> format;
    } cases[] = {
        {"fw.hex", Format::IntelHex},
        {"fw.HEX", Format::IntelHex},
        {"fw.ihx", Format::IntelHex},
        {"C:\\images\\fw.IHex", Format::IntelHex},
        {"fw.s19", Format::SRecord},
        {"fw.S28", Format::SRecord},
        {"fw.s37", Format::SRecord},
        {"/tmp/fw.srec", Format::SRecord},
        {"fw.Mot", Format::SRecord},
        {"fw.s", Format::SRecord},
        {"fw.bin", std::nullopt},
        {"fw.hex.bin", std::nullopt},
        {"fw", std::nullopt},
        {"hex", std::nullopt},
        {"images.hex/fw", std::nullopt},
        {"images.s19\\fw", std::nullopt},
        {"fw.hexx", std::nullopt},
        {"fw.", std::nullopt},
    };
    // No value means that the name decides nothing and the content is looked at instead.
    for (const auto& c : cases) EXPECT_EQ(ImageFileFormatByName(c.path), c.format) << c.path;
}

TEST(ImageFileFormat, ContentOnlySuggestsAForm)
{
    // Takes the length from the string so that the case with a leading NUL byte is seen in full.
    auto candidate = [](const std::string& text) {
        return TextFormatCandidate(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    };
    EXPECT_EQ(candidate(":00000001FF"), Format::IntelHex);
    // Leading line ends and blanks are skipped, and the first other character decides. ":1" is no
    // valid record but still a candidate; whether the file really has the form is settled by
    // parsing it.
    EXPECT_EQ(candidate("\r\n\n :1"), Format::IntelHex);
    EXPECT_EQ(candidate("S9030000FC"), Format::SRecord);
    // Only a capital 'S' suggests S-records.
    EXPECT_EQ(candidate("s9030000FC"), std::nullopt);
    // A NUL byte is not skipped as a blank, so the colon behind it doesn't count.
    EXPECT_EQ(candidate(std::string("\0:", 2)), std::nullopt);
    EXPECT_EQ(candidate("\n\n"), std::nullopt);
    EXPECT_EQ(candidate(""), std::nullopt);
    // These names are user-visible: the two text ones also begin the parser's messages and appear
    // in the load's form line, so changing one changes those texts.
    EXPECT_STREQ(ImageFileFormatName(Format::Raw), "raw binary");
    EXPECT_STREQ(ImageFileFormatName(Format::IntelHex), "Intel HEX");
    EXPECT_STREQ(ImageFileFormatName(Format::SRecord), "S-record");
}

}  // namespace
}  // namespace vantix
