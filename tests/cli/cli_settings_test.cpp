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
        for (const station::SLineSetting& setting : station::LineSettings())
            if (setting.environment) SetEnv(setting.environment, nullptr);
    }
};

TEST(Settings, EnvironmentOverridesTheDefaults)
{
    SEnvGuard guard;
    SetEnv(EnvironmentOf("key"), "0011223344556677");
    station::SLineSetup setup;
    EXPECT_FALSE(ApplyEnvironment(setup).has_value());
    EXPECT_EQ(setup.settings.fwKey, (FwKey{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}));
    EXPECT_EQ(setup.settings.linkPreamble, kDefaultLinkPreamble);
}

TEST(Settings, MalformedEnvironmentChangesNothing)
{
    SEnvGuard guard;
    SetEnv(EnvironmentOf("key"), "0011223344556677");
    SetEnv(EnvironmentOf("preamble"), "A55A");
    station::SLineSetup setup;
    auto error = ApplyEnvironment(setup);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, "VANTIX_LINK_PREAMBLE must be 8 hexadecimal digits");
    EXPECT_EQ(setup.settings.fwKey, g_fwKey);
}

// A variable under a value given above it is not read at all, and one set
// empty is none, for every variable alike.
TEST(Settings, AVariableUnderAGivenValueOrEmptyIsNotRead)
{
    SEnvGuard guard;
    SetEnv(EnvironmentOf("baud"), "fast");
    SetEnv(EnvironmentOf("key"), "");
    station::SLineSetup setup;
    EXPECT_FALSE(ApplyEnvironment(setup, [](const station::SLineSetting& s) { return s.key == std::string("baud"); }));
    EXPECT_EQ(setup, station::SLineSetup{});
    EXPECT_EQ(ApplyEnvironment(setup), "VANTIX_BAUD must be one of 2400 4800 9600 19200 38400 57600 115200 230400 460800");
}

}  // namespace
}  // namespace vantix
