// The help of each command held to its option table, the table its parser
// takes: every option of the table is offered in the help, and every option
// the help names is one of the table's, so that neither drifts from the other.

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "cli/option_tables.h"
#include "support/run_process.h"

namespace vantix::cli {
namespace {

std::string HelpOf(const char* command)
{
    const test::SProcessResult r = test::RunProcess(VANTIX_EXE, {command, "--help"});
    EXPECT_EQ(r.exitCode, 0) << command << "\n" << r.err;
    return r.out;
}

// The option names as a command line spells them: "--com", and "-c" where there is one.
std::set<std::string> SpellingsOf(std::span<const SOptionSpec> options)
{
    std::set<std::string> spellings;
    for (const SOptionSpec& option : options) {
        spellings.insert(std::string("--") + option.name);
        if (option.shortName) spellings.insert(std::string("-") + option.shortName);
    }
    return spellings;
}

// Every option that `text` names: "--name" anywhere, "-x" as a word of its own.
std::set<std::string> OptionsNamedIn(const std::string& text)
{
    std::set<std::string> named;
    static const std::regex longName("--[a-z][a-z-]*");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), longName); it != std::sregex_iterator(); ++it)
        named.insert(it->str());
    static const std::regex shortName(R"((?:^|[\s\[(])(-[a-zA-Z])(?=[\s,\]|]))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), shortName); it != std::sregex_iterator(); ++it)
        named.insert((*it)[1].str());
    return named;
}

TEST(OptionTables, EveryOptionOfATableIsOfferedInItsCommandsHelp)
{
    for (const SCommandOptions& table : CommandOptionTables()) {
        SCOPED_TRACE(table.command);
        const std::string help = HelpOf(table.command);
        for (const SOptionSpec& option : table.options) {
            const std::string name = std::string("--") + option.name;
            EXPECT_TRUE(std::regex_search(help, std::regex("(^|[^a-z-])" + name + "([^a-z-]|$)")))
                << name << " is not in the help:\n" << help;
            // A short name is offered beside its long one, as "-c, --com".
            if (option.shortName) {
                const std::string both = std::string("-") + option.shortName + ", " + name;
                EXPECT_NE(help.find(both), std::string::npos) << both << " is not in the help:\n" << help;
            }
        }
    }
}

TEST(OptionTables, EveryOptionAHelpNamesIsInTheCommandsTable)
{
    for (const SCommandOptions& table : CommandOptionTables()) {
        SCOPED_TRACE(table.command);
        const std::set<std::string> known = SpellingsOf(table.options);
        for (const std::string& named : OptionsNamedIn(HelpOf(table.command)))
            EXPECT_TRUE(known.count(named)) << "the help names " << named << ", which vantix " << table.command
                                            << " does not take";
    }
}

// Each table names an option once, and an alias stands for an option of its own table.
TEST(OptionTables, NamesAreUniqueAndAliasesStandForOptionsOfTheirTable)
{
    for (const SCommandOptions& table : CommandOptionTables()) {
        SCOPED_TRACE(table.command);
        std::set<std::string> names;
        std::set<char> shortNames;
        for (const SOptionSpec& option : table.options) {
            EXPECT_TRUE(names.insert(option.name).second) << option.name;
            if (option.shortName) {
                EXPECT_TRUE(shortNames.insert(option.shortName).second) << option.shortName;
            }
        }
        for (const SOptionSpec& option : table.options) {
            if (option.aliasOf) {
                EXPECT_TRUE(names.count(option.aliasOf)) << option.name << " stands for " << option.aliasOf;
            }
        }
    }
}

}  // namespace
}  // namespace vantix::cli
