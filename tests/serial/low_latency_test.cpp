// Asking a serial driver for low latency on open and putting back what was
// there on close, against a scripted driver.

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "serial/low_latency.h"

namespace vantix {
namespace {

constexpr int kLowLatency = 0x2000;  // Linux's ASYNC_LOW_LATENCY
constexpr int kOther = 0x0040 | 0x10000000;  // flags of the driver's own

// A driver's flags word; each call can be made to fail with an errno.
class CFakeFlags : public ISerialFlags {
public:
    explicit CFakeFlags(int initial) : flags(initial) {}

    int Get(int& out) override
    {
        calls.push_back("get");
        if (getError) return *getError;
        out = flags;
        return 0;
    }
    int Set(int value) override
    {
        calls.push_back("set " + std::to_string(value));
        if (setError) return *setError;
        flags = value;
        return 0;
    }

    int flags;
    std::optional<int> getError;
    std::optional<int> setError;
    std::vector<std::string> calls;
};

std::string Set(int value) { return "set " + std::to_string(value); }

TEST(LowLatency, SetOnOpenAndClearedOnCloseKeepingTheDriversOtherFlags)
{
    CFakeFlags driver(kOther);
    const SLowLatency state = RequestLowLatency(driver, kLowLatency);
    EXPECT_TRUE(state.changed);
    EXPECT_EQ(state.refusal, 0);
    EXPECT_EQ(driver.flags, kOther | kLowLatency);
    EXPECT_EQ(driver.calls, (std::vector<std::string>{"get", Set(kOther | kLowLatency)}));

    // While the port was open another flag changed: only ours goes back.
    driver.flags |= 0x0800;
    driver.calls.clear();
    EXPECT_EQ(RestoreLowLatency(driver, kLowLatency, state), 0);
    EXPECT_EQ(driver.flags, kOther | 0x0800);
    EXPECT_EQ(driver.calls, (std::vector<std::string>{"get", Set(kOther | 0x0800)}));
}

TEST(LowLatency, AlreadyOnIsLeftAloneOnOpenAndOnClose)
{
    CFakeFlags driver(kOther | kLowLatency);
    const SLowLatency state = RequestLowLatency(driver, kLowLatency);
    EXPECT_FALSE(state.changed);
    EXPECT_EQ(state.refusal, 0);
    EXPECT_EQ(RestoreLowLatency(driver, kLowLatency, state), 0);
    EXPECT_EQ(driver.flags, kOther | kLowLatency);
    EXPECT_EQ(driver.calls, std::vector<std::string>{"get"});
}

// A device without the call (a pseudo-terminal) is no failure and not worth
// a trace; a refusal of a device that has it is traced. The open goes on
// either way, and the close touches nothing it did not change.
TEST(LowLatency, UnsupportedOrRefusedChangesNothing)
{
    const struct {
        std::optional<int> getError;
        std::optional<int> setError;
        int refusal;
        std::vector<std::string> calls;
    } cases[] = {
        {ENOTTY, {}, 0, {"get"}},
        {EINVAL, {}, 0, {"get"}},
        {EIO, {}, EIO, {"get"}},
        {{}, EPERM, EPERM, {"get", Set(kOther | kLowLatency)}},
        {{}, EINVAL, 0, {"get", Set(kOther | kLowLatency)}},
        {{}, ENOTTY, 0, {"get", Set(kOther | kLowLatency)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "get " << c.getError.value_or(0) << ", set " << c.setError.value_or(0));
        CFakeFlags driver(kOther);
        driver.getError = c.getError;
        driver.setError = c.setError;
        const SLowLatency state = RequestLowLatency(driver, kLowLatency);
        EXPECT_FALSE(state.changed);
        EXPECT_EQ(state.refusal, c.refusal);
        EXPECT_EQ(RestoreLowLatency(driver, kLowLatency, state), 0);
        EXPECT_EQ(driver.flags, kOther);
        EXPECT_EQ(driver.calls, c.calls);
    }
}

TEST(LowLatency, CloseReportsTheCallThatFailed)
{
    CFakeFlags driver(0);
    const SLowLatency state = RequestLowLatency(driver, kLowLatency);
    ASSERT_TRUE(state.changed);
    driver.setError = EIO;
    EXPECT_EQ(RestoreLowLatency(driver, kLowLatency, state), EIO);
    driver.getError = ENODEV;  // the adapter was unplugged meanwhile
    EXPECT_EQ(RestoreLowLatency(driver, kLowLatency, state), ENODEV);

    // Someone else cleared it while the port was open: nothing to put back.
    CFakeFlags cleared(0);
    const SLowLatency set = RequestLowLatency(cleared, kLowLatency);
    cleared.flags = 0;
    cleared.calls.clear();
    EXPECT_EQ(RestoreLowLatency(cleared, kLowLatency, set), 0);
    EXPECT_EQ(cleared.calls, std::vector<std::string>{"get"});
}

}  // namespace
}  // namespace vantix
