// The ODBC layer against real servers: a private PostgreSQL and a private
// MariaDB that vantix-test-db starts for this program (natively, and under
// Wine through Wine's odbc32 and the host's drivers), and SQLite through its
// driver. The table as its statement per engine makes it; records in with
// bound values and back; what each failure means; a server that goes away
// mid-transaction and comes back; passwords kept out of every text.

#include <gtest/gtest.h>

#include <map>

#include "record/connection_string.h"
#include "record/db_connection.h"
#include "record/record_columns.h"
#include "record/record_table.h"
#include "support/test_db.h"

namespace vantix::record {
namespace {

using test::TestDbEngine;
using SRecord = std::map<std::string, SDbValue>;

// Both texts are UTF-8 spelled as hex escapes, so what is bound does not depend on how a compiler
// reads the source. The rocket lies outside the 16-bit range: four bytes in UTF-8 and a surrogate
// pair in UTF-16, so a conversion that takes one unit per character would break it.
const std::string kChineseStation = "\xE4\xBA\xA7\xE7\xBA\xBF\xE4\xB8\x89\xE5\x8F\xB7\xE7\xAB\x99 \xF0\x9F\x9A\x80";  // 产线三号站 🚀
const std::string kChineseName = "\xE5\xBC\xA0\xE4\xBC\x9F";                                             // 张伟

// The separator goes in only once there is text, so {"?", "?", "?"} with ", " gives "?, ?, ?" and
// an empty list gives "". Empty words at the front would get no separator after them.
std::string Joined(const std::vector<std::string>& words, const std::string& between)
{
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : between) + word;
    return text;
}

// Built on the first call and kept. The order is that of RecordTableColumns(), which
// InColumnOrder() follows too: that shared order is what puts each bound value under its own
// column and lets a row read back be compared by position.
const std::string& Columns()
{
    static const std::string columns = Joined(test::RecordTableColumns(), ", ");
    return columns;
}

// One "?" per column, so the statement grows with the column list and no value is ever written
// into its text.
std::string InsertStatement()
{
    std::vector<std::string> marks(test::RecordTableColumns().size(), "?");
    return "INSERT INTO vantix_record (" + Columns() + ") VALUES (" + Joined(marks, ", ") + ")";
}

// A record as a station writes it, by member.
SRecord Record(const std::string& id)
{
    return {
        {"id", SDbValue::Text(id)},
        {"program", SDbValue::Text("vantix")},
        {"version", SDbValue::Text("1.7.0")},
        {"format", SDbValue::Integer(1)},
        {"station", SDbValue::Text("line 3")},
        {"operator", SDbValue::Text("ann")},
        {"port", SDbValue::Text("COM7")},
        {"board", SDbValue::Integer(2)},
        {"serial", SDbValue::Null(SDbValue::Type::Text)},
        {"image", SDbValue::Text("C:\\fw\\main.bin")},
        {"image_size", SDbValue::Integer(5000000000)},
        {"image_crc", SDbValue::Text("0A1B2C3D")},
        {"target", SDbValue::Text("A1")},
        {"result", SDbValue::Text("failed")},
        {"stage", SDbValue::Text("data")},
        {"packet", SDbValue::Integer(2)},
        {"code", SDbValue::Text("04")},
        {"reason", SDbValue::Text("data packet 2: code 04, a wrong value")},
        {"bytes_acknowledged", SDbValue::Integer(128)},
        {"started", SDbValue::Text("2026-12-16T13:40:01.123Z")},
        {"ended", SDbValue::Text("2026-12-16T13:40:09.456Z")},
        {"waited_ms", SDbValue::Integer(1500)},
        {"update_ms", SDbValue::Integer(8333)},
        {"log", SDbValue::Null(SDbValue::Type::Text)},
    };
}

// The map sorts by member name, so the values are picked by column instead. at() throws for a
// column the record lacks, so a column added to the table but not to Record() stops the test
// rather than shifting the values after it. A member that is no column is left out silently.
std::vector<SDbValue> InColumnOrder(const SRecord& record)
{
    std::vector<SDbValue> values;
    for (const std::string& column : test::RecordTableColumns()) values.push_back(record.at(column));
    return values;
}

// NULL is looked at first because a NULL value still carries a type. Type and quotes are kept in
// the text, so the integer 5 and the text '5' differ, and so do a NULL integer and a NULL text: a
// value that comes back with another type fails the comparison.
std::string ValueText(const SDbValue& value)
{
    if (value.null) return value.type == SDbValue::Type::Integer ? "NULL integer" : "NULL text";
    return value.type == SDbValue::Type::Integer ? std::to_string(value.integer) : "'" + value.text + "'";
}

// Rows are compared as one line of text, so a failed expectation prints both rows in full. An
// empty row gives "", which no expected record equals, so a record that was not found fails as
// well.
std::string RowText(const std::vector<SDbValue>& row)
{
    std::vector<std::string> texts;
    for (const SDbValue& value : row) texts.push_back(ValueText(value));
    return Joined(texts, ", ");
}

// What one database holds, through a connection of the test's.
class CDbFixture {
public:
    CDbConnection& Db() { return m_db; }

    // The row stays in an open transaction: the caller has to commit or roll back. When Prepare()
    // gives no statement, Execute() is not reached and the error from Prepare() is the one the
    // caller sees.
    bool Insert(const SRecord& record, SDbError* error)
    {
        std::unique_ptr<CDbStatement> insert = m_db.Prepare(InsertStatement(), error);
        return insert && insert->Execute(InColumnOrder(record), error);
    }

    // An ASSERT returns from this function only, so the calling test goes on after a failure here
    // and may report further ones.
    void InsertAndCommit(const SRecord& record)
    {
        SDbError error;
        ASSERT_TRUE(Insert(record, &error)) << error.Text();
        ASSERT_TRUE(m_db.Commit(&error)) << error.Text();
    }

    // The rows of a query, on this connection or another.
    std::vector<std::vector<SDbValue>> Rows(CDbConnection& db, const std::string& sql,
                                            const std::vector<SDbValue>& values = {})
    {
        SDbError error;
        std::vector<std::vector<SDbValue>> rows;
        std::unique_ptr<CDbStatement> query = db.Prepare(sql, &error);
        EXPECT_TRUE(query) << error.Text();
        // ASSERT cannot be used in a function that returns a value, so the missing statement is
        // reported by EXPECT and the function left by hand before the pointer is used.
        if (!query) return rows;
        EXPECT_TRUE(query->Execute(values, &error)) << error.Text();
        std::vector<SDbValue> row;
        DbFetch fetched;
        while ((fetched = query->Fetch(&row, &error)) == DbFetch::Row) rows.push_back(row);
        // The loop stops at the end of the rows and at a failed fetch alike. Without this check a
        // result cut short by an error would pass for a complete one.
        EXPECT_EQ(fetched, DbFetch::End) << error.Text();
        return rows;
    }

    // Exactly one row counts as found. None or several give an empty row, which then fails against
    // the expected text.
    std::vector<SDbValue> RecordRow(CDbConnection& db, const std::string& id)
    {
        const auto rows = Rows(db, "SELECT " + Columns() + " FROM vantix_record WHERE id = ?", {SDbValue::Text(id)});
        return rows.size() == 1 ? rows.front() : std::vector<SDbValue>{};
    }

    // The argument is a LIKE pattern: "batch-%" counts a group, "%" the whole table, and an id
    // without wildcards only itself. A result of any other shape than one row with one value gives
    // -1, which matches no expected count.
    int64_t Count(CDbConnection& db, const std::string& idLike)
    {
        const auto rows = Rows(db, "SELECT COUNT(*) FROM vantix_record WHERE id LIKE ?", {SDbValue::Text(idLike)});
        return rows.size() == 1 && rows[0].size() == 1 ? rows[0][0].integer : -1;
    }

    // The table anew, as its engine's statement makes it.
    void MakeTable()
    {
        SDbError error;
        // The drop has to come first: CreateRecordTable() keeps a table that is already there, so
        // rows of an earlier test would stay and upset the counts.
        ASSERT_TRUE(m_db.ExecuteDirect("DROP TABLE IF EXISTS vantix_record", &error)) << error.Text();
        ASSERT_TRUE(m_db.Commit(&error)) << error.Text();
        ASSERT_TRUE(CreateRecordTable(m_db, &error)) << error.Text();
    }

protected:
    CDbConnection m_db;
};

// Every test runs once per engine, with a fixture, a connection and an empty table of its own. The
// server outlives the test, so a test that stops it has to start it again.
class DbServerTest : public testing::TestWithParam<TestDbEngine>, public CDbFixture {
protected:
    void SetUp() override
    {
        std::string why;
        // A skip in SetUp() keeps the test body from running, so a machine without this engine
        // reports the reason and not a failure.
        if (!test::TestDbServer(GetParam(), &m_server, &why)) GTEST_SKIP() << why;
        SDbError error;
        ASSERT_TRUE(Connect(m_db, &error)) << error.Text();
        MakeTable();
    }

    // Second connections and reconnects go through here, so they use the same string and password
    // as the first.
    bool Connect(CDbConnection& db, SDbError* error)
    {
        return db.Connect(m_server.connectionString, m_server.password, error);
    }

    test::STestDb m_server;
};

// The result becomes the last part of the test's name. GoogleTest takes only names that are unique
// and free of blanks and punctuation.
std::string EngineName(const testing::TestParamInfo<TestDbEngine>& info)
{
    return test::TestDbEngineName(info.param);
}

INSTANTIATE_TEST_SUITE_P(Engines, DbServerTest, testing::Values(TestDbEngine::PostgreSQL, TestDbEngine::MariaDB),
                         EngineName);

TEST_P(DbServerTest, ConnectsWithoutADsnAndWithOneAndNamesTheEngine)
{
    EXPECT_TRUE(m_db.Connected());
    EXPECT_EQ(RecordTableEngine(m_db.DbmsName()), test::TestDbEngineName(GetParam())) << m_db.DbmsName();
    CDbConnection viaDsn;
    SDbError error;
    ASSERT_TRUE(viaDsn.Connect("DSN=" + m_server.dsn + ";", m_server.password, &error)) << error.Text();
    EXPECT_EQ(viaDsn.DbmsName(), m_db.DbmsName());
}

TEST_P(DbServerTest, TheTableHasTheRecordsColumnsAndIsMadeOnlyWhenMissing)
{
    InsertAndCommit(Record("kept"));
    SDbError error;
    ASSERT_TRUE(CreateRecordTable(m_db, &error)) << error.Text();
    EXPECT_EQ(Count(m_db, "kept"), 1);
    // SELECT * asks the table itself for its columns. The named list of Columns() would hide an
    // extra column or a different order.
    std::unique_ptr<CDbStatement> query = m_db.Prepare("SELECT * FROM vantix_record", &error);
    ASSERT_TRUE(query) << error.Text();
    ASSERT_TRUE(query->Execute({}, &error)) << error.Text();
    EXPECT_EQ(query->ColumnNames(&error), test::RecordTableColumns());
}

TEST_P(DbServerTest, RecordGoesInWithBoundValuesAndComesBackOnceCommitted)
{
    SRecord record = Record("7f3e9a0c1b2d4e5f60718293a4b5c6d7");
    record["serial"] = SDbValue::Text("SN-0042");
    // Quotes and a statement's own words are only values.
    record["reason"] = SDbValue::Text("it's \"odd\"; DROP TABLE vantix_record; --");
    SDbError error;
    ASSERT_TRUE(Insert(record, &error)) << error.Text();
    // A connection sees its own uncommitted rows, so only a second one can show that the commit is
    // what makes the record visible.
    CDbConnection other;
    ASSERT_TRUE(Connect(other, &error)) << error.Text();
    EXPECT_EQ(Count(other, "7f3e%"), 0) << "seen before the commit";
    ASSERT_TRUE(m_db.Commit(&error)) << error.Text();
    ASSERT_TRUE(other.Rollback(&error)) << error.Text();  // a new snapshot where the engine keeps one
    EXPECT_EQ(RowText(RecordRow(other, "7f3e9a0c1b2d4e5f60718293a4b5c6d7")), RowText(InColumnOrder(record)));
}

TEST_P(DbServerTest, RolledBackRecordIsNotThere)
{
    SDbError error;
    ASSERT_TRUE(Insert(Record("undone"), &error)) << error.Text();
    ASSERT_TRUE(m_db.Rollback(&error)) << error.Text();
    // The same connection is enough here: it would see its own row even uncommitted, so 0 means
    // the rollback removed it.
    EXPECT_EQ(Count(m_db, "undone"), 0);
}

TEST_P(DbServerTest, ChineseTextRoundTrips)
{
    SRecord record = Record("chinese");
    record["station"] = SDbValue::Text(kChineseStation);
    record["operator"] = SDbValue::Text(kChineseName);
    // A hex escape swallows every hex digit after it, so the blank behind \x85 also keeps the 2
    // from becoming part of the escape.
    record["reason"] = SDbValue::Text("\xE6\x95\xB0\xE6\x8D\xAE\xE5\x8C\x85 2\xEF\xBC\x9A\xE4\xBB\xA3\xE7\xA0\x81 04");
    InsertAndCommit(record);
    EXPECT_EQ(RowText(RecordRow(m_db, "chinese")), RowText(InColumnOrder(record)));
    // The text is bound as a search value too, so the server has to find the stored text equal to
    // the parameter, not merely hand it back.
    const auto found = Rows(m_db, "SELECT id FROM vantix_record WHERE station = ?", {SDbValue::Text(kChineseStation)});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0][0].text, "chinese");
}

TEST_P(DbServerTest, DuplicateIdIsAlreadyStored)
{
    InsertAndCommit(Record("twice"));
    SDbError error;
    EXPECT_FALSE(Insert(Record("twice"), &error));
    EXPECT_EQ(error.failure, DbFailure::AlreadyStored) << error.Text();
    // After a failed statement PostgreSQL refuses everything in the transaction until it is rolled
    // back, so the count below would fail without this.
    ASSERT_TRUE(m_db.Rollback(&error)) << error.Text();
    EXPECT_EQ(Count(m_db, "twice"), 1);
}

// One way to spoil a good record: the value replaces that of the named member, and the name tells
// in a failure which case it was.
struct SRefusal {
    const char* name;
    const char* member;
    SDbValue value;
};

// The long texts have 65 and 17 characters. They must be refused, not cut to fit: a server that
// shortened them with a mere warning would make Insert() succeed and fail the test.
const SRefusal kRefusals[] = {
    {"a NULL where the table takes none", "station", SDbValue::Null(SDbValue::Type::Text)},
    {"an id too long for its column", "id", SDbValue::Text(std::string(65, 'f'))},
    {"a result too long for its column", "result", SDbValue::Text("succeeded, mostly")},
};

TEST_P(DbServerTest, ValueTheTableDoesNotTakeIsRefused)
{
    for (const SRefusal& refusal : kRefusals) {
        // A fresh record for each case, so exactly one member is wrong and the refusal can come
        // from nothing else.
        SRecord record = Record("refused");
        record[refusal.member] = refusal.value;
        SDbError error;
        EXPECT_FALSE(Insert(record, &error)) << refusal.name;
        EXPECT_EQ(error.failure, DbFailure::Refused) << refusal.name << ": " << error.Text();
        ASSERT_TRUE(m_db.Rollback(&error)) << error.Text();
    }
    // And a statement that the table cannot take.
    SDbError error;
    std::unique_ptr<CDbStatement> wrong = m_db.Prepare("INSERT INTO vantix_record (no_such_member) VALUES (?)", &error);
    // Some drivers report an unknown column when preparing, others only when executing. Either way
    // the expression is false, and the short circuit keeps the error of the step that failed.
    EXPECT_FALSE(wrong && wrong->Execute({SDbValue::Text("x")}, &error));
    EXPECT_EQ(error.failure, DbFailure::Refused) << error.Text();
    ASSERT_TRUE(m_db.Rollback(&error)) << error.Text();
    EXPECT_EQ(Count(m_db, "%"), 0);
}

TEST_P(DbServerTest, BatchInsertsEveryRowAndItsDuplicateIsAlreadyStored)
{
    std::vector<SRecord> records;
    std::vector<std::vector<SDbValue>> rows;
    // The remainders mix the shapes. Rows 0 and 30 get the Chinese station with NULL as serial and
    // packet; row 17 gets "line " and 17 x's, SN-17 and packet 17; row 49 has the longest station,
    // 54 characters. A length or NULL mark taken from a neighbouring row would show.
    for (int i = 0; i < 50; ++i) {
        SRecord record = Record("batch-" + std::to_string(i));
        // Texts of many lengths, NULLs here and there, in one parameter array.
        record["station"] = SDbValue::Text(i % 3 ? "line " + std::string(static_cast<size_t>(i), 'x') : kChineseStation);
        record["serial"] = i % 2 ? SDbValue::Text("SN-" + std::to_string(i)) : SDbValue::Null(SDbValue::Type::Text);
        record["packet"] = i % 5 ? SDbValue::Integer(i) : SDbValue::Null(SDbValue::Type::Integer);
        records.push_back(record);
        rows.push_back(InColumnOrder(record));
    }
    SDbError error;
    std::unique_ptr<CDbStatement> insert = m_db.Prepare(InsertStatement(), &error);
    ASSERT_TRUE(insert) << error.Text();
    ASSERT_TRUE(insert->ExecuteBatch(rows, &error)) << error.Text();
    ASSERT_TRUE(m_db.Commit(&error)) << error.Text();
    EXPECT_EQ(Count(m_db, "batch-%"), 50);
    // The first and last rows and two between them, covering both shapes: NULLs with the Chinese
    // station, and all values set with a long one.
    for (int i : {0, 17, 30, 49})
        EXPECT_EQ(RowText(RecordRow(m_db, "batch-" + std::to_string(i))), RowText(rows[static_cast<size_t>(i)])) << i;

    // The same statement takes single rows after a batch.
    ASSERT_TRUE(insert->Execute(InColumnOrder(Record("single")), &error)) << error.Text();
    ASSERT_TRUE(m_db.Commit(&error)) << error.Text();
    EXPECT_EQ(Count(m_db, "single"), 1);

    // A new row stands before the duplicate batch-3. The batch as a whole must fail as already
    // stored, and after the rollback batch-new must be gone too, so the count stays at 50.
    std::vector<std::vector<SDbValue>> again = {InColumnOrder(Record("batch-new")), rows[3]};
    EXPECT_FALSE(insert->ExecuteBatch(again, &error));
    EXPECT_EQ(error.failure, DbFailure::AlreadyStored) << error.Text();
    ASSERT_TRUE(m_db.Rollback(&error)) << error.Text();
    EXPECT_EQ(Count(m_db, "batch-%"), 50);

    std::unique_ptr<CDbStatement> update = m_db.Prepare("UPDATE vantix_record SET log = ? WHERE id LIKE ?", &error);
    ASSERT_TRUE(update) << error.Text();
    ASSERT_TRUE(update->Execute({SDbValue::Text("boards.log"), SDbValue::Text("batch-1%")}, &error)) << error.Text();
    // The log was NULL in all these rows, so each matched row is also a changed one and the count
    // is 11 whichever of the two an engine reports.
    EXPECT_EQ(update->RowCount(), 11);  // batch-1, batch-10 ... batch-19
    ASSERT_TRUE(m_db.Rollback(&error)) << error.Text();
}

TEST_P(DbServerTest, ServerGoneMidTransactionIsUnreachableUntilItIsBack)
{
    // The table is not made anew between the two passes, so the ids carry the word to keep the
    // second pass from meeting the first one's rows.
    for (const std::string how : {"STOP", "KILL"}) {
        SCOPED_TRACE(how);
        InsertAndCommit(Record("kept-" + how));
        SDbError error;
        ASSERT_TRUE(Insert(Record("open-" + how), &error)) << error.Text();
        // The insert has already succeeded, so the transaction is open when the server goes and
        // the commit is the first call to notice. Up to the START below the checks are EXPECTs: a
        // failed one still lets the server come back for the tests that follow.
        test::ControlTestDb(how, GetParam());

        EXPECT_FALSE(m_db.Commit(&error));
        EXPECT_EQ(error.failure, DbFailure::Unreachable) << error.Text();
        EXPECT_FALSE(m_db.Connected());
        CDbConnection meanwhile;
        EXPECT_FALSE(Connect(meanwhile, &error));
        EXPECT_EQ(error.failure, DbFailure::Unreachable) << error.Text();

        test::ControlTestDb("START", GetParam());
        // The same object connects again after its loss; no new one is needed.
        ASSERT_TRUE(Connect(m_db, &error)) << error.Text();
        EXPECT_TRUE(m_db.Connected());
        EXPECT_EQ(Count(m_db, "kept-" + how), 1);
        EXPECT_EQ(Count(m_db, "open-" + how), 0);
        // The id of the lost record is used again. This works only because the server dropped the
        // unfinished transaction; a row left behind would make it a duplicate.
        InsertAndCommit(Record("open-" + how));
        EXPECT_EQ(Count(m_db, "open-" + how), 1);
    }
}

TEST_P(DbServerTest, PasswordIsInNoDiagnosticNorMaskedForm)
{
    const std::string& password = m_server.password;
    // The wrong password contains the right one, so a single search for the right one finds either
    // of them in a text.
    const std::string wrong = password + "-not";
    SDbError error;
    CDbConnection db;
    // Given apart, and in the string: refused either way, and said without it.
    EXPECT_FALSE(db.Connect(m_server.connectionString, wrong, &error));
    // With no diagnostics at all the search for the password would pass without proving anything.
    EXPECT_FALSE(error.diagnostics.empty());
    EXPECT_EQ(error.Text().find(password), std::string::npos) << error.Text();
    const std::string inString = ConnectionStringWithPassword(m_server.connectionString, wrong);
    // An empty password given apart leaves the string's own in force, so this attempt fails on the
    // one inside the string.
    EXPECT_FALSE(db.Connect(inString, "", &error));
    EXPECT_EQ(error.Text().find(password), std::string::npos) << error.Text();
    EXPECT_EQ(MaskedConnectionString(inString).find(password), std::string::npos);

    // A password typed where the user's name goes: the driver's message names
    // the user, and so would say the password but for the layer.
    std::string userIsPassword = m_server.connectionString;
    const size_t uid = userIsPassword.find("Uid=");
    ASSERT_NE(uid, std::string::npos);
    // Replaces from "Uid=" up to the next ';', so "Uid=ann;" would become "Uid={password};".
    // Without a ';' the length runs past the end and replace() stops at the end of the string. The
    // braces keep a ';' in the password from ending the value early.
    userIsPassword.replace(uid, userIsPassword.find(';', uid) - uid, "Uid=" + BracedValue(password));
    EXPECT_FALSE(db.Connect(userIsPassword, password, &error));
    EXPECT_FALSE(error.diagnostics.empty());
    EXPECT_EQ(error.Text().find(password), std::string::npos) << error.Text();

    // The right password, in the string or given apart over a wrong one there.
    EXPECT_TRUE(db.Connect(ConnectionStringWithPassword(m_server.connectionString, password), "", &error))
        << error.Text();
    EXPECT_TRUE(db.Connect(m_server.connectionString + "PWD={wrong};", password, &error)) << error.Text();
}

// SQLite through its ODBC driver: no server, a file of the helper's.
class SqliteTest : public testing::Test, public CDbFixture {
protected:
    void SetUp() override
    {
        std::string connectionString, why;
        // The file is named after the running test, so tests do not share a database.
        if (!test::TestSqliteConnectionString(testing::UnitTest::GetInstance()->current_test_info()->name() +
                                                   std::string(".db"),
                                               &connectionString, &why))
            GTEST_SKIP() << why;
        SDbError error;
        // The empty password leaves the connection string as it is.
        ASSERT_TRUE(m_db.Connect(connectionString, "", &error)) << error.Text();
        ASSERT_EQ(RecordTableEngine(m_db.DbmsName()), "sqlite") << m_db.DbmsName();
        MakeTable();
    }
};

TEST_F(SqliteTest, RecordsGoInAndComeBackAndFailuresMeanTheSame)
{
    SRecord record = Record("sqlite-1");
    record["station"] = SDbValue::Text(kChineseStation);
    InsertAndCommit(record);
    EXPECT_EQ(RowText(RecordRow(m_db, "sqlite-1")), RowText(InColumnOrder(record)));

    SDbError error;
    EXPECT_FALSE(Insert(Record("sqlite-1"), &error));
    EXPECT_EQ(error.failure, DbFailure::AlreadyStored) << error.Text();
    ASSERT_TRUE(m_db.Rollback(&error)) << error.Text();
    // Only the NULL is tried as a refusal here: SQLite does not enforce the declared length of a
    // text column, so the too long values of kRefusals would not be refused by length alone.
    SRecord noStation = Record("sqlite-2");
    noStation["station"] = SDbValue::Null(SDbValue::Type::Text);
    EXPECT_FALSE(Insert(noStation, &error));
    EXPECT_EQ(error.failure, DbFailure::Refused) << error.Text();
    ASSERT_TRUE(m_db.Rollback(&error)) << error.Text();
    // Just the first record is left: the duplicate and the one without a station were both rolled
    // back.
    EXPECT_EQ(Count(m_db, "sqlite-%"), 1);
}

}  // namespace
}  // namespace vantix::record
