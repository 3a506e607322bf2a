// `vantix ports` run as the operator runs it, as a separate program.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <regex>

#include "support/run_process.h"

namespace vantix::test {
namespace {

// Windows writes standard output in text mode; compare the lines, not their ends.
std::string WithoutCarriageReturns(std::string text)
{
    std::erase(text, '\r');
    return text;
}

SProcessResult RunVantix(const std::vector<std::string>& args)
{
    SProcessResult r = RunProcess(VANTIX_EXE, args);
    r.out = WithoutCarriageReturns(r.out);
    r.err = WithoutCarriageReturns(r.err);
    return r;
}

TEST(PortsCommandTest, ListsThePortsAsATable)
{
    const SProcessResult r = RunVantix({"ports"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.back(), '\n');
    const std::string first = r.out.substr(0, r.out.find('\n'));
    // The same columns on every platform.
    EXPECT_TRUE(std::regex_match(first, std::regex("PORT +DESCRIPTION +USB +VID +PID +SERIAL")) ||
                first == "no serial ports found")
        << r.out;
}

TEST(PortsCommandTest, ListsThePortsAsJson)
{
    const SProcessResult r = RunVantix({"ports", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_GE(r.out.size(), 3u);
    EXPECT_EQ(r.out.front(), '[');
    EXPECT_TRUE(r.out.ends_with("]\n")) << r.out;
    // One object per line, or none at all.
    if (r.out != "[]\n") {
        EXPECT_TRUE(r.out.starts_with("[\n  {\"port\": ")) << r.out;
        // Every object has the same keys, on every platform.
        const std::regex object("\\{\"port\": [^{}]*, \"description\": [^{}]*, \"usb\": (true|false), \"vid\": "
                                "[^{}]*, \"pid\": [^{}]*, \"serial\": [^{}]*\\}");
        const auto objects = std::distance(std::sregex_iterator(r.out.begin(), r.out.end(), object), std::sregex_iterator());
        EXPECT_EQ(objects, std::count(r.out.begin(), r.out.end(), '{')) << r.out;
    }
}

TEST(PortsCommandTest, UnknownOptionIsAUsageError)
{
    const SProcessResult r = RunVantix({"ports", "--bogus"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("unknown option '--bogus'"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("usage:"), std::string::npos) << "one line, not the whole help:\n" << r.err;
}

TEST(PortsCommandTest, HelpDescribesTheExitStatus)
{
    const SProcessResult r = RunVantix({"ports", "--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("1 when they\ncould not be listed"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace vantix::test
