#pragma once
// The files of share/sql/, built in (record_table_sql.cpp is made from them
// by embed_sql.cmake).

#include <cstddef>

namespace vantix::record {

struct SEmbeddedSql {
    const char* engine;  // the file's name without .sql
    const char* text;
};

extern const SEmbeddedSql kRecordTableSql[];
extern const size_t kRecordTableSqlCount;

}  // namespace vantix::record
