// Reset sequences: the named ones, the step syntax, and what is refused.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "protocol/reset_sequence.h"

namespace vantix {
namespace {

using Kind = SResetStep::Kind;

SResetStep Dtr(uint32_t v) { return {Kind::Dtr, v}; }
SResetStep Rts(uint32_t v) { return {Kind::Rts, v}; }
SResetStep Wait(uint32_t ms) { return {Kind::Wait, ms}; }

// A refusal is recorded as a failure with its reason, and the caller goes on with an empty
// sequence. That value equals the one for "none", so only the EXPECT_TRUE tells the two apart.
SResetSequence Parsed(const std::string& text)
{
    std::string error;
    const std::optional<SResetSequence> sequence = ParseResetSequence(text, &error);
    EXPECT_TRUE(sequence) << text << ": " << error;
    return sequence.value_or(SResetSequence{});
}

TEST(ResetSequence, NamedSequences)
{
    // The first list of a sequence runs before the link, the second after it. So dtr-reset lets
    // RTS go only after the link, while the pulses leave nothing for later.
    const struct {
        const char* name;
        SResetSequence sequence;
    } cases[] = {
        {"none", {}},
        {"dtr-reset", {{Dtr(1), Rts(1), Wait(100), Dtr(0), Wait(50)}, {Rts(0)}}},
        {"rts-reset", {{Rts(1), Dtr(1), Wait(100), Rts(0), Wait(50)}, {Dtr(0)}}},
        {"dtr-pulse", {{Dtr(1), Wait(100), Dtr(0), Wait(50)}, {}}},
        {"rts-pulse", {{Rts(1), Wait(100), Rts(0), Wait(50)}, {}}},
    };
    for (const auto& c : cases) EXPECT_EQ(Parsed(c.name), c.sequence) << c.name;

    // Each named sequence is listed once, with its wiring, and is what its steps say.
    std::set<std::string> names;
    for (const SNamedResetSequence& named : NamedResetSequences()) {
        // The insert reports false for a name that is already in the set, which catches a
        // duplicate entry.
        EXPECT_TRUE(names.insert(named.name).second) << named.name;
        EXPECT_STRNE(named.wiring, "");
        // An entry may have empty steps; it is skipped here because the parser refuses an empty
        // text.
        if (*named.steps) {
            EXPECT_EQ(Parsed(named.name), Parsed(named.steps)) << named.name;
        }
    }
    // A named sequence added to the list without a case above fails here.
    EXPECT_EQ(names.size(), std::size(cases));
    EXPECT_EQ(std::string(NamedResetSequences().front().name), "none");
}

TEST(ResetSequence, Steps)
{
    // Waits are decimal and may have leading zeros, so 007 is 7 ms, and 10000 is still accepted. A
    // lone "link" has no steps on either side and equals "none".
    const struct {
        const char* text;
        SResetSequence sequence;
    } cases[] = {
        {"dtr=1,rts=1,wait=100,dtr=0,wait=50,link,rts=0", {{Dtr(1), Rts(1), Wait(100), Dtr(0), Wait(50)}, {Rts(0)}}},
        {"dtr=0", {{Dtr(0)}, {}}},
        {"rts=1,wait=0,rts=0", {{Rts(1), Wait(0), Rts(0)}, {}}},
        {"wait=10000", {{Wait(10000)}, {}}},
        {"wait=007", {{Wait(7)}, {}}},
        {"link,dtr=0,rts=0", {{}, {Dtr(0), Rts(0)}}},  // only after the link
        {"dtr=1,link", {{Dtr(1)}, {}}},
        {"link", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const SResetSequence sequence = Parsed(c.text);
        EXPECT_EQ(sequence, c.sequence);
        // The text of a sequence reads back as the same sequence.
        EXPECT_EQ(Parsed(ResetSequenceText(sequence)), sequence) << ResetSequenceText(sequence);
    }
    // The round trip above would also pass with another spelling, so these lines pin the exact
    // text.
    EXPECT_EQ(ResetSequenceText(Parsed("dtr=1,rts=1,wait=100,dtr=0,wait=50,link,rts=0")),
              "dtr=1,rts=1,wait=100,dtr=0,wait=50,link,rts=0");
    EXPECT_EQ(ResetSequenceText(Parsed("link,rts=0")), "link,rts=0");
    // An empty sequence is written as "none", since an empty text would not parse again.
    EXPECT_EQ(ResetSequenceText(Parsed("none")), "none");
    EXPECT_EQ(ResetStepsText({Dtr(1), Wait(20), Rts(0)}), "dtr=1,wait=20,rts=0");
    // Unlike a whole sequence, an empty step list gives an empty text.
    EXPECT_EQ(ResetStepsText({}), "");
}

TEST(ResetSequence, RefusesWithAReason)
{
    // Steps are counted from 1, and the link counts as one: in "dtr=1,link,link" the third is
    // refused. A blank is reported for the whole text, not for a step. Names and steps are lower
    // case only, and a named sequence cannot be mixed with steps. A line level is exactly one
    // digit, so rts=01 is refused although wait=007 is not.
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "empty reset sequence; 'none' leaves the lines alone"},
        {"dtr-rest", "unknown reset sequence 'dtr-rest'; the named ones are none, dtr-reset, rts-reset, dtr-pulse, "
                     "rts-pulse, or write steps such as dtr=1,wait=100,dtr=0"},
        {"None", "unknown reset sequence 'None'; the named ones are none, dtr-reset, rts-reset, dtr-pulse, "
                 "rts-pulse, or write steps such as dtr=1,wait=100,dtr=0"},
        {"dtr=2", "reset step 1 'dtr=2': DTR takes 0 or 1, as dtr=1"},
        {"dtr", "reset step 1 'dtr': DTR takes 0 or 1, as dtr=1"},
        {"dtr=1,rts=", "reset step 2 'rts=': RTS takes 0 or 1, as rts=1"},
        {"rts=01", "reset step 1 'rts=01': RTS takes 0 or 1, as rts=1"},
        {"wait", "reset step 1 'wait': wait takes 0 to 10000 milliseconds, as wait=100"},
        {"dtr=1,wait=10001", "reset step 2 'wait=10001': wait takes 0 to 10000 milliseconds, as wait=100"},
        {"wait=-5", "reset step 1 'wait=-5': wait takes 0 to 10000 milliseconds, as wait=100"},
        {"wait=5ms", "reset step 1 'wait=5ms': wait takes 0 to 10000 milliseconds, as wait=100"},
        {"wait=99999999999", "reset step 1 'wait=99999999999': wait takes 0 to 10000 milliseconds, as wait=100"},
        {"dtr=1,,dtr=0", "reset step 2 is empty: two commas, or one at an end"},
        {",dtr=1", "reset step 1 is empty: two commas, or one at an end"},
        {"dtr=1,", "reset step 2 is empty: two commas, or one at an end"},
        {"dtr=1,link,link", "reset step 3 'link': the link comes only once"},
        {"link=1", "reset step 1 'link=1': unknown step; the steps are dtr=0|1, rts=0|1, wait=MS and link"},
        {"DTR=1", "reset step 1 'DTR=1': unknown step; the steps are dtr=0|1, rts=0|1, wait=MS and link"},
        {"dtr=1,cts=1", "reset step 2 'cts=1': unknown step; the steps are dtr=0|1, rts=0|1, wait=MS and link"},
        {"dtr=1, rts=1", "reset sequence 'dtr=1, rts=1': no blanks, the steps are separated by commas only"},
        {" none", "reset sequence ' none': no blanks, the steps are separated by commas only"},
        {"none,dtr=1", "reset step 1 'none': unknown step; the steps are dtr=0|1, rts=0|1, wait=MS and link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(ParseResetSequence(c.text, &error));
        EXPECT_EQ(error, c.error);
        // The error pointer is optional: without it the same text must still be refused.
        EXPECT_FALSE(ParseResetSequence(c.text, nullptr));
    }

    std::string steps = "dtr=1";
    // The count starts at 1 because "dtr=1" is already the first step. The text then holds exactly
    // kMaxResetSteps steps and passes; the one appended below goes over the limit.
    for (size_t i = 1; i < kMaxResetSteps; ++i) steps += ",wait=1";
    EXPECT_TRUE(ParseResetSequence(steps, nullptr));
    std::string error;
    EXPECT_FALSE(ParseResetSequence(steps + ",dtr=0", &error));
    EXPECT_EQ(error, "reset sequence: at most 64 steps");
}

}  // namespace
}  // namespace vantix
