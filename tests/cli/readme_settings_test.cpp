// The README's tables held to the settings table and the option table: the
// station file's keys, vantix update's options, and the settings that the
// environment gives too, each as the program takes them.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/option_tables.h"
#include "station/line_settings.h"
#include "station/station_file.h"

namespace vantix::cli {
namespace {

std::vector<std::string> ReadmeLines()
{
    std::ifstream in(VANTIX_README);
    EXPECT_TRUE(in) << VANTIX_README;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The rows of the table whose heading is `heading`, without the heading and its rule.
std::vector<std::string> TableRows(const std::string& heading)
{
    const std::vector<std::string> lines = ReadmeLines();
    std::vector<std::string> rows;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != heading) continue;
        for (size_t j = i + 2; j < lines.size() && lines[j].starts_with("|"); ++j) rows.push_back(lines[j]);
        break;
    }
    EXPECT_FALSE(rows.empty()) << "no table " << heading;
    return rows;
}

// A row's first column: "| `-b`, `--baud N` | ..." is "`-b`, `--baud N`".
std::string FirstColumn(const std::string& row) { return row.substr(1, row.find(" | ") - 1); }

TEST(ReadmeSettings, TheStationFileTableHasEveryKeyInItsOrder)
{
    std::vector<std::string> keys;
    static const std::regex key("^ `([a-z-]+)`$");
    for (const std::string& row : TableRows("| Key | Meaning | Default |")) {
        std::smatch match;
        const std::string first = FirstColumn(row);
        ASSERT_TRUE(std::regex_match(first, match, key)) << row;
        keys.push_back(match[1]);
    }
    EXPECT_EQ(keys, std::vector<std::string>(station::StationFileKeys().begin(), station::StationFileKeys().end()));
}

TEST(ReadmeSettings, TheOptionTableOffersEveryOptionOfUpdate)
{
    const std::vector<std::string> rows = TableRows("| Option | Meaning | Default |");
    std::set<std::string> offered;
    static const std::regex spelling("`(--?[a-z][a-z-]*)");
    for (const std::string& row : rows) {
        const std::string first = FirstColumn(row);
        for (auto it = std::sregex_iterator(first.begin(), first.end(), spelling); it != std::sregex_iterator(); ++it)
            offered.insert((*it)[1]);
    }
    std::set<std::string> options;
    for (const SOptionSpec& option : UpdateOptions()) {
        if (option.aliasOf) {
            // Another name is told beside the option it stands for.
            bool told = false;
            for (const std::string& row : rows)
                told |= row.find(std::string("`--") + option.aliasOf) != std::string::npos &&
                        row.find(std::string("`--") + option.name + "`") != std::string::npos;
            EXPECT_TRUE(told) << option.name;
            continue;
        }
        if (std::string(option.name) == "help") continue;
        options.insert(std::string("--") + option.name);
        if (option.shortName) options.insert(std::string("-") + option.shortName);
    }
    EXPECT_EQ(offered, options);
}

// Each setting the environment gives has its row, with its variable, its key and its option.
TEST(ReadmeSettings, TheSettingsTableNamesEachVariableWithItsKeyAndOption)
{
    const std::vector<std::string> rows = TableRows("| Setting | Default | Environment | Station file | Option |");
    for (const station::SLineSetting& setting : station::LineSettings()) {
        if (!setting.environment) continue;
        bool found = false;
        for (const std::string& row : rows)
            found |= row.find(std::string("| `") + setting.environment + "` | `" + setting.key + "` |") != std::string::npos &&
                     row.find(std::string("`--") + setting.option) != std::string::npos;
        EXPECT_TRUE(found) << setting.environment;
    }
}

}  // namespace
}  // namespace vantix::cli
