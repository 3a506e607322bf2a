// The bash and zsh completions held to the program: the commands, each
// command's options as its option table has them, the options that take a
// value, the baud rates, the reset sequences and the ways a station sees a
// board, each as the program takes them.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "base/bauds.h"
#include "cli/option_tables.h"
#include "protocol/reset_sequence.h"
#include "station/port_station.h"

namespace vantix::cli {
namespace {

using Words = std::set<std::string>;

std::string ReadShare(const std::string& name)
{
    std::ifstream in(std::string(VANTIX_SHARE_DIR) + "/" + name);
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Words Split(const std::string& text, char separator = ' ')
{
    Words words;
    std::istringstream in(text);
    for (std::string word; std::getline(in, word, separator);)
        if (!word.empty()) words.insert(word);
    return words;
}

// The first group of the first match of `pattern` in `text`, "" when none.
std::string Capture(const std::string& text, const std::string& pattern)
{
    std::smatch match;
    EXPECT_TRUE(std::regex_search(text, match, std::regex(pattern))) << pattern;
    return match.size() > 1 ? match[1].str() : "";
}

Words Spellings(std::span<const SOptionSpec> options, bool valuesOnly = false)
{
    Words words;
    for (const SOptionSpec& option : options) {
        // A value that may be left out leaves the next word to complete as any other.
        if (valuesOnly && (!option.takesValue || option.numberOptional)) continue;
        words.insert(std::string("--") + option.name);
        if (option.shortName) words.insert(std::string("-") + option.shortName);
    }
    return words;
}

Words Commands()
{
    Words commands;
    for (const SCommandOptions& table : CommandOptionTables()) commands.insert(table.command);
    return commands;
}

Words BaudRates()
{
    Words bauds;
    for (int32_t baud : kBaudRates) bauds.insert(std::to_string(baud));
    return bauds;
}

Words ResetNames()
{
    Words names;
    for (const SNamedResetSequence& named : NamedResetSequences()) names.insert(named.name);
    return names;
}

Words PresenceNames()
{
    Words names;
    for (station::BoardPresence presence : station::kBoardPresences) names.insert(station::BoardPresenceName(presence));
    return names;
}

TEST(BashCompletion, OffersWhatTheProgramTakes)
{
    const std::string bash = ReadShare("vantix.bash-completion");
    Words first = Commands();
    first.insert({"--help", "--version"});
    EXPECT_EQ(Split(Capture(bash, R"re(COMP_CWORD" -eq 1 \]; then\s+COMPREPLY=\(\$\(compgen -W "([^"]*)")re")), first);
    for (const SCommandOptions& table : CommandOptionTables()) {
        SCOPED_TRACE(table.command);
        // vantix sim's options are read from its help, which is held to its table.
        const std::string pattern = std::string("\n\\s+") + table.command + R"re(\) options="([^"]*)")re";
        if (std::string(table.command) == "sim") {
            EXPECT_EQ(Capture(bash, pattern).rfind("$(vantix sim --help", 0), 0u);
            continue;
        }
        EXPECT_EQ(Split(Capture(bash, pattern)), Spellings(table.options));
    }
    EXPECT_EQ(Split(Capture(bash, R"re(\n\s+-b\|--baud\) COMPREPLY=\(\$\(compgen -W "([^"]*)")re")), BaudRates());
    EXPECT_EQ(Split(Capture(bash, R"re(\n\s+--reset\) COMPREPLY=\(\$\(compgen -W "([^"]*)")re")), ResetNames());
    EXPECT_EQ(Split(Capture(bash, R"re(\n\s+--presence\) COMPREPLY=\(\$\(compgen -W "([^"]*)")re")), PresenceNames());

    // After an option that takes a value, the value is completed (or
    // nothing), never an option.
    Words valued;
    for (const SCommandOptions& table : CommandOptionTables()) valued.merge(Spellings(table.options, true));
    const std::string cases = Capture(bash, R"re(case \$prev in\n([\s\S]*?)\n\s+esac)re");
    Words patterns;
    static const std::regex casePattern(R"re((?:^|\n)\s+([-a-z|]+)\))re");
    for (auto it = std::sregex_iterator(cases.begin(), cases.end(), casePattern); it != std::sregex_iterator(); ++it)
        patterns.merge(Split((*it)[1].str(), '|'));
    EXPECT_EQ(patterns, valued);
}

// The options a zsh _arguments block offers, without their descriptions
// (which name other options in passing).
Words ZshOptions(const std::string& block)
{
    const std::string bare = std::regex_replace(block, std::regex(R"re(\[[^\]]*\])re"), "");
    Words words;
    static const std::regex option(R"re((?:^|[^a-z-])(--?[a-z][a-z-]*))re");
    for (auto it = std::sregex_iterator(bare.begin(), bare.end(), option); it != std::sregex_iterator(); ++it)
        words.insert((*it)[1].str());
    return words;
}

TEST(ZshCompletion, OffersWhatTheProgramTakes)
{
    const std::string zsh = ReadShare("_vantix");
    Words commands;
    const std::string described = Capture(zsh, R"re(commands=\(\n([^)]*)\n\s*\))re");
    static const std::regex command(R"re('([a-z]+):)re");
    for (auto it = std::sregex_iterator(described.begin(), described.end(), command); it != std::sregex_iterator(); ++it)
        commands.insert((*it)[1].str());
    EXPECT_EQ(commands, Commands());
    for (const SCommandOptions& table : CommandOptionTables()) {
        SCOPED_TRACE(table.command);
        const std::string block = Capture(zsh, std::string("\n    ") + table.command + R"re(\)\n([\s\S]*?)\n      ;;)re");
        EXPECT_EQ(ZshOptions(block), Spellings(table.options));
    }
    EXPECT_EQ(Split(Capture(zsh, R"re(\n\s+bauds=\(([^)]*)\))re")), BaudRates());
    EXPECT_EQ(Split(Capture(zsh, R"re(\n\s+resets=\(([^)]*)\))re")), ResetNames());
    EXPECT_EQ(Split(Capture(zsh, R"re('--presence\[[^\]]*\]:how:\(([^)]*)\))re")), PresenceNames());
}

}  // namespace
}  // namespace vantix::cli
