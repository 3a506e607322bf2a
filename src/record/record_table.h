#pragma once
// The table that holds the records, vantix_record: the record's members as
// columns, named as the members, and `id` its key. One statement per engine
// creates it where it is missing; the statements are the files of share/sql/,
// built into the program as they are.

#include <string>
#include <string_view>
#include <vector>

#include "record/db_error.h"

namespace vantix::record {

class CDbConnection;

constexpr const char* kRecordTable = "vantix_record";

// The engine's file in share/sql/ ("postgresql" for postgresql.sql) for the
// engine that SQL_DBMS_NAME names ("PostgreSQL", "MariaDB", "MySQL",
// "Microsoft SQL Server", "SQLite"); empty for any other.
std::string_view RecordTableEngine(std::string_view dbmsName);

// The statement in an engine's file; empty when there is no such file.
std::string_view RecordTableStatement(std::string_view engine);

// The engines that have a file, as share/sql/ names them.
std::vector<std::string_view> RecordTableEngines();

// Creates the table on the connection, unless it is there, and commits.
// Refused (with the engine's name) where the engine has no statement.
bool CreateRecordTable(CDbConnection& connection, SDbError* error);

}  // namespace vantix::record
