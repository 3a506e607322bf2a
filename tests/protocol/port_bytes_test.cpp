/*
 * Checks how ParsePortBytes turns a typed text into link bytes or refuses it, with a table of
 * cases run through one parameterized test. The test collects the messages through the callback
 * and compares them, and the bytes, with the case. A refusal may be silent: blank text and more
 * than ten bytes give neither bytes nor a message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "protocol/frame.h"
#include "protocol/port_bytes.h"

namespace vantix {
namespace {

const std::string kBadCharText = "Allow char '0~9' 'a~f' 'A~F' ' '!\nA space between two characters.";

struct SPortCase {
    std::string text;
    bool admin;
    std::vector<uint8_t> bytes;  // empty: refused
    std::string message;         // the box of a refusal, if any
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// SPortCase.
void PrintTo(const SPortCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"' << (c.admin ? " in admin mode" : "");
}

class PortText : public ::testing::TestWithParam<SPortCase> {};

TEST_P(PortText, GivesTheBytesOrRefuses)
{
    const SPortCase& c = GetParam();
    std::vector<std::string> refusals;
    // A sentinel past the ten bytes shows that nothing is written beyond them.
    uint8_t buffer[kMaxLinkBytes + 1];
    // No case expects 0xEE, so a byte that is counted but not written shows as a mismatch.
    std::fill(std::begin(buffer), std::end(buffer), uint8_t{0xEE});
    const size_t count = ParsePortBytes(c.text, c.admin, [&](const char* text) { refusals.push_back(text); }, buffer);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + count), c.bytes);
    EXPECT_EQ(buffer[kMaxLinkBytes], 0xEE);
    // An empty message means that the callback must not run at all; otherwise it must run exactly
    // once.
    const std::vector<std::string> expectedBoxes =
        c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message};
    EXPECT_EQ(refusals, expectedBoxes);
}

// Digits pair from the left, across blanks too: " A 1 " is the one byte A1. The 19 digits of
// "0011223344556677889" make nine pairs and a last 09, which just fits. In the last case the
// forbidden A0 is the eleventh byte, and its message wins over the silent refusal for length.
INSTANTIATE_TEST_SUITE_P(
    Texts, PortText,
    ::testing::Values(
        SPortCase{"A1", false, {0xA1}, ""},
        SPortCase{"a1", false, {0xA1}, ""},
        SPortCase{" A 1 ", false, {0xA1}, ""},
        SPortCase{"C0 A1", false, {0xC0, 0xA1}, ""},
        SPortCase{"C0A1", false, {0xC0, 0xA1}, ""},
        SPortCase{"c0a1", false, {0xC0, 0xA1}, ""},
        SPortCase{"A1 5", false, {0xA1, 0x05}, ""},
        SPortCase{"5", false, {0x05}, ""},
        SPortCase{"A", false, {0x0A}, ""},  // a lone digit is a byte of its own, not A0
        SPortCase{"", false, {}, ""},
        SPortCase{"   ", false, {}, ""},
        SPortCase{"A0", false, {}, "Err port."},
        SPortCase{"a0", false, {}, "Err port."},
        SPortCase{"C1 A0", false, {}, "Err port."},
        SPortCase{"A0", true, {0xA0}, ""},
        SPortCase{"A1,", false, {}, kBadCharText},
        SPortCase{"0xA1", false, {}, kBadCharText},
        SPortCase{"A1\t", false, {}, kBadCharText},
        SPortCase{"G1", false, {}, kBadCharText},
        SPortCase{"A0 G1", false, {}, kBadCharText},  // characters are checked before any byte
        SPortCase{"QOREL", false, {}, kBadCharText},
        SPortCase{"A\xC3\xA9", false, {}, kBadCharText},
        SPortCase{"00 11 22 33 44 55 66 77 88 99", false,
                  {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99}, ""},
        SPortCase{"00 11 22 33 44 55 66 77 88 99 aa", false, {}, ""},
        SPortCase{"00112233445566778899a", false, {}, ""},  // the digit left over is the eleventh byte
        SPortCase{"0011223344556677889", false, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x09}, ""},
        SPortCase{"00 11 22 33 44 55 66 77 88 99 A0", false, {}, "Err port."}),
    [](const ::testing::TestParamInfo<SPortCase>& param) { return "Case" + std::to_string(param.index); });

}  // namespace
}  // namespace vantix
