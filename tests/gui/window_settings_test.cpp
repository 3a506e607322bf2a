// The window's settings from registry texts: taken when well formed, the
// default kept and the value named when not.

#include <gtest/gtest.h>

#include "gui/window_settings.h"

namespace vantix {
namespace {

// nullopt stands for a value that is not there, which differs from an empty text: it is not
// reported and leaves its field alone.
TEST(WindowSettings, AbsentValuesKeepEveryDefault)
{
    SWindowSettings settings;
    const auto refused = ApplySettingValues(settings, {{kValueFwKey, std::nullopt}, {kValueKeywordAdmin, std::nullopt}});
    EXPECT_TRUE(refused.empty());
    EXPECT_EQ(settings.run.fwKey, SSettings{}.fwKey);
    EXPECT_EQ(settings.keywords.admin, "QOREL");
}

// All five values go in with one call, so none may disturb another.
TEST(WindowSettings, WellFormedValuesAreTaken)
{
    SWindowSettings settings;
    const auto refused = ApplySettingValues(settings, {{kValueFwKey, "0011223344556677"},
                                                       {kValueLinkPreamble, "A5a55AA5"},
                                                       {kValueKeywordList, "MODES?"},
                                                       {kValueKeywordAdmin, "ADMIN"},
                                                       {kValueKeywordDebug, "DEBUG 1"}});
    EXPECT_TRUE(refused.empty());
    // Two digits make one byte, leftmost pair first: "0011..." gives 0x00, 0x11.
    EXPECT_EQ(settings.run.fwKey, (FwKey{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}));
    // Digits count in either case: "A5a55AA5" splits into A5, a5, 5A, A5.
    EXPECT_EQ(settings.run.linkPreamble, (LinkPreamble{0xA5, 0xA5, 0x5A, 0xA5}));
    EXPECT_EQ(settings.keywords.list, "MODES?");
    EXPECT_EQ(settings.keywords.admin, "ADMIN");
    // A blank inside a keyword is accepted; small letters are not, as the malformed cases below
    // show.
    EXPECT_EQ(settings.keywords.debug, "DEBUG 1");
}

TEST(WindowSettings, MalformedValuesAreNamedAndKeepTheirDefaults)
{
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {kValueFwKey, "00112233445566"},        // too short
        {kValueFwKey, "00112233445566778"},     // too long
        {kValueFwKey, "0011223344556G77"},      // not hexadecimal
        {kValueLinkPreamble, ""},
        {kValueLinkPreamble, "A5 A5 5A A5"},
        {kValueKeywordAdmin, ""},
        {kValueKeywordDebug, "qorel1"},         // PORT makes capitals: it could never be typed
    };
    for (const auto& c : cases) {
        // Fresh settings for each case, so nothing taken or refused earlier can hide a wrong
        // result.
        SWindowSettings settings;
        // The malformed value stands first in the list, so LIST arriving shows that a refusal does
        // not end the work on the remaining values.
        const auto refused = ApplySettingValues(settings, {{c.name, c.text}, {kValueKeywordList, "LIST"}});
        ASSERT_EQ(refused.size(), 1u) << c.name << " = \"" << c.text << '"';
        // The message starts with the value's own name, as in "FwKey must be".
        EXPECT_TRUE(refused[0].starts_with(std::string(c.name) + " must be")) << refused[0];
        EXPECT_NE(refused[0].find("default"), std::string::npos) << refused[0];
        // The well-formed value beside it is still taken; the refused one kept its default.
        EXPECT_EQ(settings.keywords.list, "LIST");
        // Each case spoils one value, but all four fields are compared, so a refusal that changed
        // a neighbouring field would show too.
        const SWindowSettings defaults;
        EXPECT_EQ(settings.run.fwKey, defaults.run.fwKey);
        EXPECT_EQ(settings.run.linkPreamble, defaults.run.linkPreamble);
        EXPECT_EQ(settings.keywords.admin, defaults.keywords.admin);
        EXPECT_EQ(settings.keywords.debug, defaults.keywords.debug);
    }
}

}  // namespace
}  // namespace vantix
