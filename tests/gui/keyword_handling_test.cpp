// The hidden PORT keywords: which text is which keyword, and the texts the
// dialog shows for them, with the default keywords and with others.

#include <gtest/gtest.h>

#include "gui/keyword_handling.h"

namespace vantix {
namespace {

// The match is exact: lower case, a blank on either side or one more character all give None.
// QOREL is the beginning of the other two default keywords, so matching by prefix would confuse
// the three actions.
TEST(KeywordHandling, OnlyTheWholeTextWithItsCaseIsAKeyword)
{
    const SKeywords keywords;
    const struct {
        const char* port;
        KeywordAction action;
    } cases[] = {
        {"QOREL?", KeywordAction::List},  {"QOREL", KeywordAction::SwitchAdmin}, {"QOREL1", KeywordAction::SwitchDebug},
        {"qorel", KeywordAction::None},   {" QOREL", KeywordAction::None},       {"QOREL ", KeywordAction::None},
        {"QOREL12", KeywordAction::None}, {"A1", KeywordAction::None},           {"", KeywordAction::None},
    };
    for (const auto& c : cases) EXPECT_EQ(KeywordFor(keywords, c.port), c.action) << '"' << c.port << '"';
}

TEST(KeywordHandling, DefaultKeywordsGiveTheTextsOperatorsKnow)
{
    const SKeywords keywords;
    // The flags come in the order admin, debug, and true prints "(enable)". Here false and true
    // give "(disable)" for admin and "(enable)" for debug.
    EXPECT_EQ(KeywordListing(keywords, false, true),
              (std::vector<std::string>{"QOREL  : admin mode (disable)\r\n", "QOREL1 : debug mode (enable)\r\n"}));
    EXPECT_EQ(KeywordListing(keywords, true, false),
              (std::vector<std::string>{"QOREL  : admin mode (enable)\r\n", "QOREL1 : debug mode (disable)\r\n"}));
    EXPECT_EQ(AdminStatusLine(keywords), "QOREL  : Admin mode\r\n");
    // The box names the change about to be made.
    EXPECT_EQ(AdminSwitchText(false), "Enable admin mode!");
    // The sense is opposite to the listing: true gives "Disable" here, where the listing shows
    // "(enable)" for it.
    EXPECT_EQ(AdminSwitchText(true), "Disable admin mode!");
    EXPECT_EQ(DebugSwitchText(true), "Disable debug mode!");
    EXPECT_EQ(DebugSwitchText(false), "Enable debug mode!");
}

TEST(KeywordHandling, OtherKeywordsAreMatchedAndNamedInsteadOfTheDefaults)
{
    SKeywords keywords;
    keywords.list = "MODES";
    keywords.admin = "ADM";
    keywords.debug = "SERVICE-DEBUG";
    EXPECT_EQ(KeywordFor(keywords, "ADM"), KeywordAction::SwitchAdmin);
    EXPECT_EQ(KeywordFor(keywords, "QOREL"), KeywordAction::None);
    // A keyword is padded to six characters before the blank and colon, so ADM gets three extra
    // blanks, while the 13 characters of SERVICE-DEBUG are neither cut nor padded.
    EXPECT_EQ(KeywordListing(keywords, true, true),
              (std::vector<std::string>{"ADM    : admin mode (enable)\r\n",
                                        "SERVICE-DEBUG : debug mode (enable)\r\n"}));
    EXPECT_EQ(AdminStatusLine(keywords), "ADM    : Admin mode\r\n");
}

}  // namespace
}  // namespace vantix
