/*
 * Checks how ApplyEnvironment carries process variables into SSettings. SEnvGuard clears both
 * variables when a test ends, even after a failed assertion, so nothing leaks into the next one.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "cli/cli_settings.h"

namespace vantix {
namespace {

void SetEnv(const char* name, const char* value)
{
#ifdef _WIN32
    // On Windows an empty value removes the variable, which matches unsetenv.
    _putenv_s(name, value ? value : "");
#else
    if (value) setenv(name, value, 1);
    else unsetenv(name);
#endif
}

struct SEnvGuard {
    ~SEnvGuard()
    {
        for (const char* n : {kEnvFwKey, kEnvLinkPreamble}) SetEnv(n, nullptr);
    }
};

TEST(Settings, EnvironmentOverridesTheDefaults)
{
    SEnvGuard guard;
    SetEnv(kEnvFwKey, "0011223344556677");
    SSettings settings;
    EXPECT_FALSE(ApplyEnvironment(settings).has_value());
    EXPECT_EQ(settings.fwKey, (FwKey{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}));
    EXPECT_EQ(settings.linkPreamble, kDefaultLinkPreamble);
}

TEST(Settings, MalformedEnvironmentChangesNothing)
{
    SEnvGuard guard;
    SetEnv(kEnvFwKey, "0011223344556677");
    SetEnv(kEnvLinkPreamble, "A55A");
    SSettings settings;
    auto error = ApplyEnvironment(settings);
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find(kEnvLinkPreamble), std::string::npos);
    // The key variable was well-formed, yet it is not applied because the other one is bad.
    EXPECT_EQ(settings.fwKey, g_fwKey);
}

}  // namespace
}  // namespace vantix
