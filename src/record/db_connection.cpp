#include "record/db_connection.h"

// The platform's ODBC headers (mingw's want <windows.h> before them), named by the build.
#include VANTIX_ODBC_HEADERS

#include <algorithm>
#include <cstring>

#include "base/utf16.h"
#include "record/connection_string.h"

namespace vantix::record {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "SQLWCHAR is UTF-16 on unixODBC and on Windows");

namespace {

// Long enough for a host that does not answer, short enough that a sender
// retrying on its own thread is not stuck for the TCP default of minutes.
constexpr SQLUINTEGER kLoginTimeoutSeconds = 15;
// Above this many UTF-16 units a text goes as a long text (SQL Server takes
// no longer NVARCHAR(n) than 4000).
constexpr size_t kLongTextUnits = 4000;

using SqlWide = std::basic_string<SQLWCHAR>;

SqlWide ToSqlWide(std::string_view text)
{
    const std::u16string utf16 = Utf8ToUtf16(text);
    return SqlWide(utf16.begin(), utf16.end());
}

std::string FromSqlWide(const SQLWCHAR* text, size_t units)
{
    return Utf16ToUtf8(std::u16string(text, text + units));
}

// Overwrites a secret before its memory goes back: the composed connection string.
template <typename Char>
void Wipe(std::basic_string<Char>& text)
{
    volatile Char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

SQLPOINTER IntegerAttribute(uintptr_t value) { return reinterpret_cast<SQLPOINTER>(value); }

std::vector<SDbDiagnostic> Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle)
{
    std::vector<SDbDiagnostic> records;
    if (!handle) return records;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        std::vector<SQLWCHAR> message(512);
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRecW(handleType, handle, i, state, &native, message.data(),
                                      static_cast<SQLSMALLINT>(message.size()), &length);
        if (rc == SQL_SUCCESS_WITH_INFO && static_cast<size_t>(length) >= message.size()) {
            message.resize(static_cast<size_t>(length) + 1);
            rc = SQLGetDiagRecW(handleType, handle, i, state, &native, message.data(),
                                static_cast<SQLSMALLINT>(message.size()), &length);
        }
        if (!SQL_SUCCEEDED(rc)) break;
        SDbDiagnostic record;
        record.sqlState = FromSqlWide(state, 5);
        record.nativeError = native;
        record.message = FromSqlWide(message.data(), std::min(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)),
                                                              message.size() - 1));
        records.push_back(std::move(record));
    }
    return records;
}

void ReplaceAll(std::string& text, const std::string& what, std::string_view with)
{
    if (what.empty()) return;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// A text that SQLGetInfoW gives; empty where the driver gives none.
std::string InfoText(SQLHDBC dbc, SQLUSMALLINT info)
{
    SQLWCHAR text[256] = {};
    SQLSMALLINT bytes = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(dbc, info, text, sizeof text, &bytes))) return {};
    return FromSqlWide(text, std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(bytes, 0)) / sizeof(SQLWCHAR),
                                              std::size(text) - 1));
}

bool IsIntegerColumn(SQLSMALLINT type)
{
    return type == SQL_BIGINT || type == SQL_INTEGER || type == SQL_SMALLINT || type == SQL_TINYINT;
}

}  // namespace

// The handles of one connection, shared with its statements: a statement
// outlives neither the handle it was made on nor a Disconnect, which frees it.
struct CDbConnection::SState {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool connected = false;
    bool lost = false;
    uint64_t generation = 0;  // counts the connections made, so that a statement knows its own
    std::string dbmsName;
    // MariaDB Connector/ODBC (3.1 on Linux, and so under Wine) counts a
    // SQLWCHAR text's UTF-16 units as characters: with a character past
    // U+FFFF a bound text is read past its end (a NUL or garbage lands in
    // the row) and a text read back has a length short of its end. On a
    // connection in utf8mb4, its own default, texts go both ways as UTF-8
    // (SQL_C_CHAR), which it passes on unconverted.
    bool textsAsUtf8 = false;

    ~SState()
    {
        Close();
        if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
    }

    void Close()
    {
        if (dbc) {
            if (connected) {
                // A transaction left open would make the disconnect fail.
                SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
                SQLDisconnect(dbc);
            }
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        dbc = SQL_NULL_HDBC;
        connected = false;
        lost = false;
        dbmsName.clear();
        textsAsUtf8 = false;
        ++generation;
    }

    // False, with `error` filled, unless rc is a success. A lost connection
    // is remembered: Connected() says so until the next Connect.
    bool Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char* call, SDbError* error)
    {
        if (SQL_SUCCEEDED(rc)) return true;
        SDbError failed;
        failed.call = call;
        failed.diagnostics = Diagnostics(handleType, handle);
        failed.failure = ClassifyDiagnostics(failed.diagnostics);
        if (failed.failure == DbFailure::Unreachable) lost = true;
        if (error) *error = std::move(failed);
        return false;
    }
};

namespace {

bool Refuse(const char* call, const char* message, SDbError* error)
{
    if (error) {
        *error = SDbError{};
        error->call = call;
        error->diagnostics.push_back({"", 0, message});
    }
    return false;
}

}  // namespace

CDbConnection::CDbConnection() : m_state(std::make_shared<SState>()) {}

CDbConnection::~CDbConnection() { m_state->Close(); }

bool CDbConnection::Connect(std::string_view connectionString, std::string_view password, SDbError* error)
{
    SState& s = *m_state;
    s.Close();
    if (!s.env) {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &s.env))) {
            s.env = SQL_NULL_HENV;
            return Refuse("SQLAllocHandle", "cannot start ODBC: is the ODBC driver manager installed?", error);
        }
        if (!s.Check(SQLSetEnvAttr(s.env, SQL_ATTR_ODBC_VERSION, IntegerAttribute(SQL_OV_ODBC3), 0), SQL_HANDLE_ENV,
                     s.env, "SQLSetEnvAttr", error))
            return false;
    }
    if (!s.Check(SQLAllocHandle(SQL_HANDLE_DBC, s.env, &s.dbc), SQL_HANDLE_ENV, s.env, "SQLAllocHandle", error)) {
        s.dbc = SQL_NULL_HDBC;
        return false;
    }
    SQLSetConnectAttrW(s.dbc, SQL_ATTR_LOGIN_TIMEOUT, IntegerAttribute(kLoginTimeoutSeconds), SQL_IS_UINTEGER);

    std::string full = ConnectionStringWithPassword(connectionString, password);
    SqlWide wide = ToSqlWide(full);
    Wipe(full);
    if (wide.size() > 32767) {
        Wipe(wide);
        s.Close();
        return Refuse("SQLDriverConnectW", "the connection string is too long", error);
    }
    SQLSMALLINT completedLength = 0;
    const SQLRETURN rc = SQLDriverConnectW(s.dbc, nullptr, wide.data(), static_cast<SQLSMALLINT>(wide.size()), nullptr,
                                           0, &completedLength, SQL_DRIVER_NOPROMPT);
    Wipe(wide);
    if (!s.Check(rc, SQL_HANDLE_DBC, s.dbc, "SQLDriverConnectW", error)) {
        if (error) {
            std::vector<std::string> secrets = ConnectionStringPasswords(connectionString);
            secrets.emplace_back(password);
            for (SDbDiagnostic& diagnostic : error->diagnostics)
                for (const std::string& secret : secrets) ReplaceAll(diagnostic.message, secret, "***");
        }
        s.Close();
        return false;
    }
    s.connected = true;
    if (!s.Check(SQLSetConnectAttrW(s.dbc, SQL_ATTR_AUTOCOMMIT, IntegerAttribute(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER),
                 SQL_HANDLE_DBC, s.dbc, "SQLSetConnectAttrW", error)) {
        s.Close();
        return false;
    }
    s.dbmsName = InfoText(s.dbc, SQL_DBMS_NAME);
    if (InfoText(s.dbc, SQL_DRIVER_NAME).find("maodbc") != std::string::npos) {
        std::unique_ptr<CDbStatement> charset = Prepare("SELECT @@character_set_client", nullptr);
        std::vector<SDbValue> row;
        s.textsAsUtf8 = charset && charset->Execute({}, nullptr) && charset->Fetch(&row, nullptr) == DbFetch::Row &&
                        row.size() == 1 && row[0].text == "utf8mb4";
        SQLEndTran(SQL_HANDLE_DBC, s.dbc, SQL_ROLLBACK);
    }
    return true;
}

void CDbConnection::Disconnect() { m_state->Close(); }

bool CDbConnection::Connected() const { return m_state->connected && !m_state->lost; }

const std::string& CDbConnection::DbmsName() const { return m_state->dbmsName; }

bool CDbConnection::ExecuteDirect(std::string_view sql, SDbError* error)
{
    SState& s = *m_state;
    if (!s.connected) return Refuse("SQLExecDirectW", "not connected", error);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!s.Check(SQLAllocHandle(SQL_HANDLE_STMT, s.dbc, &stmt), SQL_HANDLE_DBC, s.dbc, "SQLAllocHandle", error))
        return false;
    SqlWide wide = ToSqlWide(sql);
    const SQLRETURN rc = SQLExecDirectW(stmt, wide.data(), static_cast<SQLINTEGER>(wide.size()));
    const bool ok = rc == SQL_NO_DATA || s.Check(rc, SQL_HANDLE_STMT, stmt, "SQLExecDirectW", error);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return ok;
}

bool CDbConnection::Commit(SDbError* error)
{
    SState& s = *m_state;
    if (!s.connected) return Refuse("SQLEndTran", "not connected", error);
    return s.Check(SQLEndTran(SQL_HANDLE_DBC, s.dbc, SQL_COMMIT), SQL_HANDLE_DBC, s.dbc, "SQLEndTran", error);
}

bool CDbConnection::Rollback(SDbError* error)
{
    SState& s = *m_state;
    if (!s.connected) return Refuse("SQLEndTran", "not connected", error);
    return s.Check(SQLEndTran(SQL_HANDLE_DBC, s.dbc, SQL_ROLLBACK), SQL_HANDLE_DBC, s.dbc, "SQLEndTran", error);
}

// One statement handle and the buffers its bound values live in until the next execute.
struct CDbStatement::SImpl {
    std::shared_ptr<CDbConnection::SState> state;
    uint64_t generation = 0;
    SQLHSTMT stmt = SQL_NULL_HSTMT;

    std::vector<std::vector<SQLWCHAR>> texts;
    std::vector<std::vector<char>> utf8Texts;
    std::vector<std::vector<int64_t>> integers;
    std::vector<std::vector<SQLLEN>> indicators;
    std::vector<SQLUSMALLINT> rowStatus;
    SQLULEN rowsProcessed = 0;

    bool described = false;
    std::vector<std::string> columnNames;
    std::vector<SDbValue::Type> columnTypes;

    bool Alive() const { return stmt && state->generation == generation && state->connected; }

    bool Check(SQLRETURN rc, const char* call, SDbError* error)
    {
        return state->Check(rc, SQL_HANDLE_STMT, stmt, call, error);
    }

    // Closes a query's rows and forgets the values bound before.
    void Reset()
    {
        SQLFreeStmt(stmt, SQL_CLOSE);
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        described = false;
        columnNames.clear();
        columnTypes.clear();
        texts.clear();
        utf8Texts.clear();
        integers.clear();
        indicators.clear();
    }

    // Binds parameter `index` (0-based) to the column `column` of the rows: one
    // value for Execute, an array for a batch. The buffers are made before
    // the binding and not moved until the next Reset.
    bool Bind(size_t index, const std::vector<const SDbValue*>& column, SDbError* error)
    {
        const size_t count = column.size();
        SDbValue::Type type = column.front()->type;
        for (const SDbValue* value : column) {
            if (!value->null) {
                type = value->type;
                break;
            }
        }
        std::vector<SQLLEN>& ind = indicators.emplace_back(count);
        const SQLUSMALLINT number = static_cast<SQLUSMALLINT>(index + 1);
        if (type == SDbValue::Type::Integer) {
            std::vector<int64_t>& values = integers.emplace_back(count);
            for (size_t r = 0; r < count; ++r) {
                if (!column[r]->null && column[r]->type != type)
                    return Refuse("SQLBindParameter", "a batch gives one parameter values of two types", error);
                values[r] = column[r]->integer;
                ind[r] = column[r]->null ? SQL_NULL_DATA : 0;
            }
            return Check(SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, values.data(),
                                          sizeof(int64_t), ind.data()),
                         "SQLBindParameter", error);
        }
        for (size_t r = 0; r < count; ++r)
            if (!column[r]->null && column[r]->type != type)
                return Refuse("SQLBindParameter", "a batch gives one parameter values of two types", error);
        if (state->textsAsUtf8) return BindUtf8(number, column, ind, error);
        std::vector<SqlWide> wide(count);
        size_t longest = 0;
        for (size_t r = 0; r < count; ++r) {
            if (!column[r]->null) wide[r] = ToSqlWide(column[r]->text);
            longest = std::max(longest, wide[r].size());
        }
        const size_t stride = longest + 1;
        std::vector<SQLWCHAR>& buffer = texts.emplace_back(stride * count, SQLWCHAR{0});
        for (size_t r = 0; r < count; ++r) {
            std::copy(wide[r].begin(), wide[r].end(), buffer.begin() + static_cast<ptrdiff_t>(r * stride));
            ind[r] = column[r]->null ? SQL_NULL_DATA : static_cast<SQLLEN>(wide[r].size() * sizeof(SQLWCHAR));
        }
        const SQLSMALLINT sqlType = longest > kLongTextUnits ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
        return Check(SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_WCHAR, sqlType, std::max<size_t>(longest, 1),
                                      0, buffer.data(), static_cast<SQLLEN>(stride * sizeof(SQLWCHAR)), ind.data()),
                     "SQLBindParameter", error);
    }

    bool BindUtf8(SQLUSMALLINT number, const std::vector<const SDbValue*>& column, std::vector<SQLLEN>& ind,
                  SDbError* error)
    {
        size_t longest = 0;
        for (const SDbValue* value : column) longest = std::max(longest, value->text.size());
        const size_t stride = longest + 1;
        std::vector<char>& buffer = utf8Texts.emplace_back(stride * column.size(), '\0');
        for (size_t r = 0; r < column.size(); ++r) {
            std::copy(column[r]->text.begin(), column[r]->text.end(), buffer.begin() + static_cast<ptrdiff_t>(r * stride));
            ind[r] = column[r]->null ? SQL_NULL_DATA : static_cast<SQLLEN>(column[r]->text.size());
        }
        return Check(SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_WVARCHAR, std::max<size_t>(longest, 1),
                                      0, buffer.data(), static_cast<SQLLEN>(stride), ind.data()),
                     "SQLBindParameter", error);
    }

    bool Run(const char* call, SDbError* error)
    {
        const SQLRETURN rc = SQLExecute(stmt);
        return rc == SQL_NO_DATA || Check(rc, call, error);
    }

    bool Describe(SDbError* error)
    {
        if (described) return true;
        SQLSMALLINT count = 0;
        if (!Check(SQLNumResultCols(stmt, &count), "SQLNumResultCols", error)) return false;
        for (SQLSMALLINT c = 1; c <= count; ++c) {
            SQLWCHAR name[256] = {};
            SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            if (!Check(SQLDescribeColW(stmt, static_cast<SQLUSMALLINT>(c), name, static_cast<SQLSMALLINT>(std::size(name)),
                                       &nameLength, &type, &size, &digits, &nullable),
                       "SQLDescribeColW", error))
                return false;
            columnNames.push_back(FromSqlWide(name, std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(nameLength, 0)),
                                                                      std::size(name) - 1)));
            columnTypes.push_back(IsIntegerColumn(type) ? SDbValue::Type::Integer : SDbValue::Type::Text);
        }
        described = true;
        return true;
    }

    bool ReadText(SQLUSMALLINT column, SDbValue* value, SDbError* error)
    {
        bool null = false;
        if (state->textsAsUtf8) {
            std::string text;
            if (!ReadChunks(column, SQL_C_CHAR, &text, &null, error)) return false;
            *value = null ? SDbValue::Null(SDbValue::Type::Text) : SDbValue::Text(std::move(text));
            return true;
        }
        std::basic_string<SQLWCHAR> text;
        if (!ReadChunks(column, SQL_C_WCHAR, &text, &null, error)) return false;
        *value = null ? SDbValue::Null(SDbValue::Type::Text) : SDbValue::Text(FromSqlWide(text.data(), text.size()));
        return true;
    }

    // A column's text in as many SQLGetData calls as it takes.
    template <typename Char>
    bool ReadChunks(SQLUSMALLINT column, SQLSMALLINT cType, std::basic_string<Char>* text, bool* null, SDbError* error)
    {
        Char chunk[2048];
        for (;;) {
            SQLLEN length = 0;
            const SQLRETURN rc = SQLGetData(stmt, column, cType, chunk, sizeof chunk, &length);
            if (rc == SQL_NO_DATA) return true;
            if (!Check(rc, "SQLGetData", error)) return false;
            if (length == SQL_NULL_DATA) {
                *null = true;
                return true;
            }
            // A chunk that did not hold the rest is full but for its terminator.
            const size_t room = std::size(chunk) - 1;
            const size_t count = (rc == SQL_SUCCESS_WITH_INFO &&
                                  (length == SQL_NO_TOTAL || static_cast<size_t>(length) / sizeof(Char) > room))
                                     ? room
                                     : static_cast<size_t>(length) / sizeof(Char);
            text->append(chunk, chunk + count);
            if (rc == SQL_SUCCESS) return true;
        }
    }
};

CDbStatement::CDbStatement(std::unique_ptr<SImpl> impl) : m_impl(std::move(impl)) {}

CDbStatement::~CDbStatement()
{
    if (m_impl->Alive()) SQLFreeHandle(SQL_HANDLE_STMT, m_impl->stmt);
}

std::unique_ptr<CDbStatement> CDbConnection::Prepare(std::string_view sql, SDbError* error)
{
    SState& s = *m_state;
    if (!s.connected) {
        Refuse("SQLPrepareW", "not connected", error);
        return nullptr;
    }
    auto impl = std::make_unique<CDbStatement::SImpl>();
    impl->state = m_state;
    impl->generation = s.generation;
    if (!s.Check(SQLAllocHandle(SQL_HANDLE_STMT, s.dbc, &impl->stmt), SQL_HANDLE_DBC, s.dbc, "SQLAllocHandle", error))
        return nullptr;
    std::unique_ptr<CDbStatement> statement(new CDbStatement(std::move(impl)));
    SqlWide wide = ToSqlWide(sql);
    if (!statement->m_impl->Check(SQLPrepareW(statement->m_impl->stmt, wide.data(), static_cast<SQLINTEGER>(wide.size())),
                                  "SQLPrepareW", error))
        return nullptr;
    return statement;
}

bool CDbStatement::Execute(const std::vector<SDbValue>& values, SDbError* error)
{
    SImpl& m = *m_impl;
    if (!m.Alive()) return Refuse("SQLExecute", "the connection of this statement is closed", error);
    m.Reset();
    m.texts.reserve(values.size());
    m.utf8Texts.reserve(values.size());
    m.integers.reserve(values.size());
    m.indicators.reserve(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        if (!m.Bind(i, {&values[i]}, error)) return false;
    return m.Run("SQLExecute", error);
}

bool CDbStatement::ExecuteBatch(const std::vector<std::vector<SDbValue>>& rows, SDbError* error)
{
    SImpl& m = *m_impl;
    if (!m.Alive()) return Refuse("SQLExecute", "the connection of this statement is closed", error);
    if (rows.empty()) return true;
    const size_t parameters = rows.front().size();
    for (const auto& row : rows)
        if (row.size() != parameters) return Refuse("SQLBindParameter", "the rows of a batch differ in length", error);
    m.Reset();
    m.texts.reserve(parameters);
    m.utf8Texts.reserve(parameters);
    m.integers.reserve(parameters);
    m.indicators.reserve(parameters);
    for (size_t i = 0; i < parameters; ++i) {
        std::vector<const SDbValue*> column;
        column.reserve(rows.size());
        for (const auto& row : rows) column.push_back(&row[i]);
        if (!m.Bind(i, column, error)) return false;
    }
    m.rowStatus.assign(rows.size(), SQL_PARAM_UNUSED);
    m.rowsProcessed = 0;
    bool ok = m.Check(SQLSetStmtAttrW(m.stmt, SQL_ATTR_PARAM_BIND_TYPE, IntegerAttribute(SQL_PARAM_BIND_BY_COLUMN), 0),
                      "SQLSetStmtAttrW", error) &&
              m.Check(SQLSetStmtAttrW(m.stmt, SQL_ATTR_PARAMSET_SIZE, IntegerAttribute(rows.size()), 0),
                      "SQLSetStmtAttrW", error) &&
              m.Check(SQLSetStmtAttrW(m.stmt, SQL_ATTR_PARAM_STATUS_PTR, m.rowStatus.data(), 0), "SQLSetStmtAttrW",
                      error) &&
              m.Check(SQLSetStmtAttrW(m.stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &m.rowsProcessed, 0), "SQLSetStmtAttrW",
                      error);
    if (ok) {
        ok = m.Run("SQLExecute", error);
        if (!ok && error) {
            const auto failed = std::find(m.rowStatus.begin(), m.rowStatus.end(), SQL_PARAM_ERROR);
            if (failed != m.rowStatus.end()) error->row = failed - m.rowStatus.begin();
        }
    }
    // Back to one row for the next Execute, and no pointers into buffers that go.
    if (m.Alive()) {
        SQLSetStmtAttrW(m.stmt, SQL_ATTR_PARAMSET_SIZE, IntegerAttribute(1), 0);
        SQLSetStmtAttrW(m.stmt, SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0);
        SQLSetStmtAttrW(m.stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, 0);
    }
    return ok;
}

int64_t CDbStatement::RowCount() const
{
    if (!m_impl->Alive()) return -1;
    SQLLEN count = -1;
    if (!SQL_SUCCEEDED(SQLRowCount(m_impl->stmt, &count))) return -1;
    return count;
}

std::vector<std::string> CDbStatement::ColumnNames(SDbError* error)
{
    if (!m_impl->Alive()) {
        Refuse("SQLDescribeColW", "the connection of this statement is closed", error);
        return {};
    }
    if (!m_impl->Describe(error)) return {};
    return m_impl->columnNames;
}

DbFetch CDbStatement::Fetch(std::vector<SDbValue>* row, SDbError* error)
{
    SImpl& m = *m_impl;
    if (!m.Alive()) {
        Refuse("SQLFetch", "the connection of this statement is closed", error);
        return DbFetch::Failed;
    }
    if (!m.Describe(error)) return DbFetch::Failed;
    const SQLRETURN rc = SQLFetch(m.stmt);
    if (rc == SQL_NO_DATA) return DbFetch::End;
    if (!m.Check(rc, "SQLFetch", error)) return DbFetch::Failed;
    row->assign(m.columnTypes.size(), SDbValue{});
    for (size_t c = 0; c < m.columnTypes.size(); ++c) {
        const SQLUSMALLINT column = static_cast<SQLUSMALLINT>(c + 1);
        if (m.columnTypes[c] == SDbValue::Type::Integer) {
            int64_t value = 0;
            SQLLEN length = 0;
            if (!m.Check(SQLGetData(m.stmt, column, SQL_C_SBIGINT, &value, sizeof value, &length), "SQLGetData", error))
                return DbFetch::Failed;
            (*row)[c] = length == SQL_NULL_DATA ? SDbValue::Null(SDbValue::Type::Integer) : SDbValue::Integer(value);
        } else if (!m.ReadText(column, &(*row)[c], error)) {
            return DbFetch::Failed;
        }
    }
    return DbFetch::Row;
}

}  // namespace vantix::record
