/*
 * Checks how hex text and environment variables become settings. The environment is process-wide,
 * so tests that set variables hold a guard whose destructor clears them for the next test.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "ui/settings.h"

namespace vantix {
namespace {

void SetEnv(const char* name, const char* value)
{
#ifdef _WIN32
    // On Windows an empty value removes the variable, so null unsets it here as unsetenv does
    // below.
    _putenv_s(name, value ? value : "");
#else
    if (value) setenv(name, value, 1);
    else unsetenv(name);
#endif
}

struct SEnvGuard {
    // Runs even when an ASSERT returns early; it unsets the variables rather than restoring
    // earlier values.
    ~SEnvGuard()
    {
        for (const char* n : {kEnvFwKey, kEnvLinkPreamble, kEnvKeywordList, kEnvKeywordAdmin, kEnvKeywordDebug})
            SetEnv(n, nullptr);
    }
};

TEST(ParseHexBytes, TakesExactlyTheDigitsOfTheCount)
{
    uint8_t out[4] = {};
    EXPECT_TRUE(ParseHexBytes("a55A3cC3", out, 4));
    EXPECT_EQ(out[0], 0xA5);
    EXPECT_EQ(out[3], 0xC3);
    // Six digits give three bytes, not four; the next cases add a trailing space and a non-hex G.
    EXPECT_FALSE(ParseHexBytes("A55A3C", out, 4));
    EXPECT_FALSE(ParseHexBytes("A55A3CC3 ", out, 4));
    EXPECT_FALSE(ParseHexBytes("A55A3CG3", out, 4));
}

TEST(Settings, EnvironmentOverridesTheDefaults)
{
    SEnvGuard guard;
    SetEnv(kEnvFwKey, "0011223344556677");
    SetEnv(kEnvKeywordAdmin, "ADMIN");
    SSettings settings;
    EXPECT_FALSE(ApplyEnvironment(settings).has_value());
    EXPECT_EQ(settings.fwKey, (FwKey{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}));
    EXPECT_EQ(settings.keywords.admin, "ADMIN");
    EXPECT_EQ(settings.keywords.debug, "QOREL1");
    EXPECT_EQ(settings.linkPreamble, kDefaultLinkPreamble);
}

TEST(Settings, MalformedEnvironmentChangesNothing)
{
    SEnvGuard guard;
    SetEnv(kEnvKeywordList, "LIST");
    SetEnv(kEnvLinkPreamble, "A55A");
    SSettings settings;
    auto error = ApplyEnvironment(settings);
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find(kEnvLinkPreamble), std::string::npos);
    // The valid list value is not applied either, because the preamble was rejected.
    EXPECT_EQ(settings.keywords.list, "QOREL?");
}

}  // namespace
}  // namespace vantix
