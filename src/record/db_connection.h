#pragma once
// A connection to a SQL database through ODBC: unixODBC and its drivers, or
// Windows' odbc32 (which Wine passes on to the host's unixODBC). Statements
// are prepared with a '?' for each value and run with the values bound, so no
// value ever becomes SQL text. Nothing is committed until Commit(). One
// thread at a time per connection and its statements. The ODBC headers stay
// inside the implementation.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "record/db_error.h"
#include "record/db_value.h"

namespace vantix::record {

class CDbStatement;

class CDbConnection {
public:
    CDbConnection();
    ~CDbConnection();
    CDbConnection(const CDbConnection&) = delete;
    CDbConnection& operator=(const CDbConnection&) = delete;

    // Connects with an ODBC connection string (a DSN, "DSN=line3;", or none,
    // "Driver={PostgreSQL Unicode};Server=...;"), closing any connection
    // before. A password given apart replaces the string's own, goes to the
    // driver only and is kept nowhere; the driver's messages have it taken out.
    bool Connect(std::string_view connectionString, std::string_view password, SDbError* error);
    // Rolls back what was not committed and closes; its statements close with it.
    void Disconnect();
    // Connected, and no call has found the connection lost since.
    bool Connected() const;
    // The engine as its driver names it (SQL_DBMS_NAME): "PostgreSQL", "MariaDB", "SQLite"...
    const std::string& DbmsName() const;

    // A statement without values, run once (the table's creation).
    bool ExecuteDirect(std::string_view sql, SDbError* error);
    bool Commit(SDbError* error);
    bool Rollback(SDbError* error);
    // The statement prepared on this connection; nullptr, with why in `error`,
    // when the driver refuses it.
    std::unique_ptr<CDbStatement> Prepare(std::string_view sql, SDbError* error);

private:
    friend class CDbStatement;
    struct SState;
    std::shared_ptr<SState> m_state;
};

enum class DbFetch : uint8_t { Row, End, Failed };

class CDbStatement {
public:
    ~CDbStatement();
    CDbStatement(const CDbStatement&) = delete;
    CDbStatement& operator=(const CDbStatement&) = delete;

    // Runs it with one value per '?', in order.
    bool Execute(const std::vector<SDbValue>& values, SDbError* error);
    // Runs it once for each row of values, as one parameter array: one call
    // to the driver, which sends the rows together where it can. Every row
    // gives the same '?' the same type. On a failure error->row is the row
    // that failed, where the driver tells; what the other rows did is the
    // transaction's to undo.
    bool ExecuteBatch(const std::vector<std::vector<SDbValue>>& rows, SDbError* error);
    // The rows the last Execute changed; -1 when the driver does not say.
    int64_t RowCount() const;

    // After the Execute of a query: its columns' names, and its rows one by
    // one (integer columns as Integer, all others as Text).
    std::vector<std::string> ColumnNames(SDbError* error);
    DbFetch Fetch(std::vector<SDbValue>* row, SDbError* error);

private:
    friend class CDbConnection;
    struct SImpl;
    explicit CDbStatement(std::unique_ptr<SImpl> impl);
    std::unique_ptr<SImpl> m_impl;
};

}  // namespace vantix::record
