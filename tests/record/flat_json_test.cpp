// The reader of one flat JSON object a line: strings decoded, values of
// every kind, nested values checked and kept as their text, and what is no
// JSON refused.

#include <gtest/gtest.h>

#include <string>

#include "record/flat_json.h"

namespace vantix::record {
namespace {

TEST(FlatJson, StringsDecodedAndNestedValuesChecked)
{
    CFlatJsonReader json;
    ASSERT_TRUE(json.Read(R"( {"a\u00e9": "q\"b\\s\/\b\f\n\r\t\u00e9\ud83d\ude00", "n": -1.5e3, "t": true,)"
                          R"( "f": false, "z": null, "o": {"x": [1, {"y": []}], "w": "}"}, "e": {}, "l": []} )"));
    const auto& m = json.Members();
    ASSERT_EQ(m.size(), 8u);
    EXPECT_EQ(m[0].key, "a\xC3\xA9");
    EXPECT_EQ(m[0].value, "q\"b\\s/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(m[1].kind, JsonKind::Number);
    EXPECT_EQ(m[1].value, "-1.5e3");
    EXPECT_EQ(m[2].kind, JsonKind::True);
    EXPECT_EQ(m[3].kind, JsonKind::False);
    EXPECT_EQ(m[4].kind, JsonKind::Null);
    EXPECT_EQ(m[5].kind, JsonKind::Object);
    EXPECT_EQ(m[5].value, R"({"x": [1, {"y": []}], "w": "}"})");
    EXPECT_EQ(m[7].kind, JsonKind::Array);

    for (const char* bad : {R"({"a": 1,})", R"({"a" 1})", R"({"a": [1,]})", R"({"a": {"b"}})", R"({"a": tru})",
                            R"({"a": 1.})", R"({"a": -})", R"({"a": "\x"})", "{\"a\": 1}\x01", R"({1: 2})"})
        EXPECT_FALSE(json.Read(bad)) << bad;
    // Deep nesting is refused, not followed down the stack.
    EXPECT_FALSE(json.Read("{\"a\": " + std::string(100000, '[') + std::string(100000, ']') + "}"));
    EXPECT_NE(json.Error().find("nested too deep"), std::string::npos) << json.Error();
}

}  // namespace
}  // namespace vantix::record
