#include "record/record_table.h"

#include <array>

#include "base/ascii.h"
#include "record/db_connection.h"
#include "record/record_table_sql.h"

namespace vantix::record {

namespace {

// SQL_DBMS_NAME as each engine's driver gives it, and the file for it.
struct SDbmsEngine {
    std::string_view dbmsName;  // what the name begins with, in any case
    std::string_view engine;
};

constexpr std::array kDbmsEngines = {
    SDbmsEngine{"PostgreSQL", "postgresql"},
    SDbmsEngine{"MariaDB", "mariadb"},
    SDbmsEngine{"MySQL", "mariadb"},
    SDbmsEngine{"Microsoft SQL Server", "sqlserver"},
    SDbmsEngine{"SQLite", "sqlite"},
};

}  // namespace

std::string_view RecordTableEngine(std::string_view dbmsName)
{
    const std::string name = AsciiLower(dbmsName);
    for (const SDbmsEngine& entry : kDbmsEngines)
        if (name.rfind(AsciiLower(entry.dbmsName), 0) == 0) return entry.engine;
    return {};
}

std::string_view RecordTableStatement(std::string_view engine)
{
    for (size_t i = 0; i < kRecordTableSqlCount; ++i)
        if (engine == kRecordTableSql[i].engine) return kRecordTableSql[i].text;
    return {};
}

std::vector<std::string_view> RecordTableEngines()
{
    std::vector<std::string_view> engines;
    for (size_t i = 0; i < kRecordTableSqlCount; ++i) engines.emplace_back(kRecordTableSql[i].engine);
    return engines;
}

bool CreateRecordTable(CDbConnection& connection, SDbError* error)
{
    const std::string_view statement = RecordTableStatement(RecordTableEngine(connection.DbmsName()));
    if (statement.empty()) {
        if (error) {
            *error = SDbError{};
            error->call = "CreateRecordTable";
            error->diagnostics.push_back({"", 0,
                                          "no statement creates the table " + std::string(kRecordTable) + " on " +
                                              connection.DbmsName() + ": create it by hand"});
        }
        return false;
    }
    return connection.ExecuteDirect(statement, error) && connection.Commit(error);
}

}  // namespace vantix::record
