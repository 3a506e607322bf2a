// UTF-8 to UTF-16 and back, as ODBC's SQLWCHAR texts take them: every code
// point (a pair of surrogates past U+FFFF), and U+FFFD for what is not
// well-formed rather than a text cut short.

#include <gtest/gtest.h>

#include <string>

#include "base/utf16.h"

namespace vantix {
namespace {

struct SRoundTrip {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

const SRoundTrip kRoundTrips[] = {
    {"empty", "", u""},
    {"ascii", "line 3, COM7", u"line 3, COM7"},
    {"latin", "Jos\xC3\xA9", u"Jos\u00E9"},
    {"chinese", "\xE4\xBA\xA7\xE7\xBA\xBF\xE4\xB8\x89", u"\u4EA7\u7EBF\u4E09"},
    {"pastBmp", "fw \xF0\x9F\x9A\x80", u"fw \xD83D\xDE80"},
    {"lastCodePoint", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
    {"embeddedNul", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
};

TEST(Utf16, EveryCodePointGoesThereAndBack)
{
    for (const SRoundTrip& c : kRoundTrips) {
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.name;
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.name;
    }
}

struct SMalformed {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

const SMalformed kMalformed[] = {
    {"strayContinuation", "a\x80z", u"a\uFFFDz"},
    {"invalidLead", "\xFF", u"\uFFFD"},
    {"cutShort", "ab\xE4\xB8", u"ab\uFFFD\uFFFD"},
    {"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
    {"encodedSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"pastUnicode", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
};

TEST(Utf16, MalformedUtf8BecomesReplacementCharacters)
{
    for (const SMalformed& c : kMalformed) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.name;
}

TEST(Utf16, UnpairedSurrogatesBecomeReplacementCharacters)
{
    EXPECT_EQ(Utf16ToUtf8(u"a\xD83D"), "a\xEF\xBF\xBD");
    EXPECT_EQ(Utf16ToUtf8(u"\xDE80z"), "\xEF\xBF\xBDz");
    EXPECT_EQ(Utf16ToUtf8(u"\xD83D\xD83D\xDE80"), "\xEF\xBF\xBD\xF0\x9F\x9A\x80");
}

}  // namespace
}  // namespace vantix
