// The table's statements: one per engine, told apart by the name its driver
// gives (SQL_DBMS_NAME), built in from the files that ship in share/sql/,
// each with a column per record member of the schema, named as the member.
// That each statement runs is for the database tests to show.

#include <gtest/gtest.h>

#include <cctype>

#include "record/record_columns.h"
#include "record/record_table.h"

namespace vantix::record {
namespace {

struct SDbmsCase {
    const char* dbmsName;
    const char* engine;
};

// The first four as the drivers here give them; MySQL's and SQL Server's as theirs do.
const SDbmsCase kDbmsCases[] = {
    {"PostgreSQL", "postgresql"},
    {"MariaDB", "mariadb"},
    {"SQLite", "sqlite"},
    {"MySQL", "mariadb"},
    {"Microsoft SQL Server", "sqlserver"},
    {"postgresql", "postgresql"},
    {"Oracle", ""},
    {"", ""},
};

TEST(RecordTable, TheDriversNameOfTheEngineChoosesItsStatement)
{
    for (const SDbmsCase& c : kDbmsCases) {
        EXPECT_EQ(RecordTableEngine(c.dbmsName), c.engine) << c.dbmsName;
        if (*c.engine) {
            EXPECT_FALSE(RecordTableStatement(RecordTableEngine(c.dbmsName)).empty()) << c.dbmsName;
        }
    }
}

TEST(RecordTable, TheStatementsAreTheFilesThatShip)
{
    const std::vector<std::string_view> engines = RecordTableEngines();
    ASSERT_EQ(engines, (std::vector<std::string_view>{"mariadb", "postgresql", "sqlite", "sqlserver"}));
    for (std::string_view engine : engines)
        EXPECT_EQ(RecordTableStatement(engine), test::SourceFileText("share/sql/" + std::string(engine) + ".sql"))
            << engine;
    EXPECT_TRUE(RecordTableStatement("oracle").empty());
}

// The first word of each line of the column list: the columns in order.
std::vector<std::string> StatementColumns(std::string_view statement)
{
    std::vector<std::string> columns;
    const size_t open = statement.find("vantix_record (");
    const size_t close = statement.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos) return columns;
    std::string_view list = statement.substr(open + 15, close - open - 15);
    while (!list.empty()) {
        const size_t end = list.find('\n');
        std::string_view line = list.substr(0, end);
        list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        size_t word = 0;
        while (word < line.size() && (std::isalnum(static_cast<unsigned char>(line[word])) || line[word] == '_')) ++word;
        if (word > 0) columns.emplace_back(line.substr(0, word));
    }
    return columns;
}

TEST(RecordTable, EveryStatementHasAColumnPerMemberNamedAsTheMember)
{
    const std::vector<std::string> columns = test::RecordTableColumns();
    ASSERT_GT(columns.size(), 20u);
    for (std::string_view engine : RecordTableEngines()) {
        const std::string_view statement = RecordTableStatement(engine);
        EXPECT_EQ(StatementColumns(statement), columns) << engine;
        // The key is the id.
        const size_t id = statement.find("\n  id ");
        ASSERT_NE(id, std::string_view::npos) << engine;
        const std::string_view idLine = statement.substr(id + 1, statement.find('\n', id + 1) - id - 1);
        EXPECT_NE(idLine.find("NOT NULL PRIMARY KEY"), std::string_view::npos) << engine << ": " << idLine;
    }
}

}  // namespace
}  // namespace vantix::record
