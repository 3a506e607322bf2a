// What a failed database call means to a sender of records, from the
// diagnostics each engine's driver gives (as measured with PostgreSQL's,
// MariaDB's and SQLite's; SQL Server's numbers as it documents them).

#include <gtest/gtest.h>

#include "record/db_error.h"

namespace vantix::record {
namespace {

// One row pairs the three values of a diagnostic with the failure they must be classified as. No
// single value settles it, as the fields below show.
struct SCase {
    // The state alone is too coarse: 23000 is AlreadyStored with 1062 but Refused with 1048, and
    // HY000 occurs with all four failures.
    const char* state;
    // Numbers are the engine's own and overlap: 1 is Refused beside 22001 and Other beside HY000.
    int64_t native;
    // The text has to decide where state and number agree: HY000 with 19 is AlreadyStored for a
    // UNIQUE constraint and Refused for a NOT NULL one.
    const char* message;
    DbFailure failure;
};

const SCase kCases[] = {
    // A duplicate key, engine by engine.
    {"23505", 7, "duplicate key value violates unique constraint", DbFailure::AlreadyStored},
    {"23000", 1062, "Duplicate entry 'x' for key 'PRIMARY'", DbFailure::AlreadyStored},
    {"23000", 2627, "Violation of PRIMARY KEY constraint", DbFailure::AlreadyStored},
    {"23000", 2601, "Cannot insert duplicate key row", DbFailure::AlreadyStored},
    {"HY000", 19, "UNIQUE constraint failed: vantix_record.id (19)", DbFailure::AlreadyStored},
    // The other constraints are refusals, SQLite's too, which share its number.
    {"23502", 7, "null value in column \"station\" violates not-null constraint", DbFailure::Refused},
    {"23000", 1048, "Column 'station' cannot be null", DbFailure::Refused},
    {"HY000", 19, "NOT NULL constraint failed: vantix_record.station (19)", DbFailure::Refused},
    {"22001", 1, "value too long for type character varying(64)", DbFailure::Refused},
    {"42601", 7, "syntax error at or near", DbFailure::Refused},
    {"42S02", 1146, "Table 'vantix.vantix_record' doesn't exist", DbFailure::Refused},
    // Cannot reach the server, or lost it.
    {"08001", 101, "could not connect to server: Connection refused", DbFailure::Unreachable},
    {"08S01", 35, "Could not send Query(connection dead)", DbFailure::Unreachable},
    {"HY000", 2002, "Can't connect to local server through socket", DbFailure::Unreachable},
    {"HY000", 2003, "Can't connect to MySQL server on '127.0.0.1'", DbFailure::Unreachable},
    {"HY000", 2006, "MySQL server has gone away", DbFailure::Unreachable},
    {"HY000", 2013, "Lost connection to MySQL server during query", DbFailure::Unreachable},
    {"57P01", 108, "FATAL: terminating connection due to administrator command", DbFailure::Unreachable},
    {"57P01", 108, "FATAL: terminating connection due to unexpected postmaster exit", DbFailure::Unreachable},
    {"57P03", 108, "FATAL: the database system is starting up", DbFailure::Unreachable},
    // Anything else.
    {"28000", 1045, "Access denied for user", DbFailure::Other},
    {"IM002", 0, "Data source name not found", DbFailure::Other},
    {"25P02", 7, "current transaction is aborted", DbFailure::Other},
    {"HY000", 1, "some other error", DbFailure::Other},
    {"", 0, "", DbFailure::Other},
};

TEST(DbError, EachDiagnosticMeansWhatItsEngineSays)
{
    // EXPECT lets the loop go on after a mismatch, so one run reports each wrong row, named by the
    // streamed values.
    for (const SCase& c : kCases)
        EXPECT_EQ(ClassifyDiagnostic({c.state, c.native, c.message}), c.failure)
            << c.state << " " << c.native << " " << c.message;
}

TEST(DbError, TheFirstRecordThatIsNoWarningDecides)
{
    // State class 01 is a warning, so 01004 is passed over and 23505 decides. Were the last record
    // to decide, 08S01 would make this Unreachable.
    const std::vector<SDbDiagnostic> records = {{"01004", 0, "String data, right truncated"},
                                                {"23505", 7, "duplicate key"},
                                                {"08S01", 0, "later"}};
    EXPECT_EQ(ClassifyDiagnostics(records), DbFailure::AlreadyStored);
    // With warnings alone there is no record left to decide, which gives the same answer as an
    // empty list.
    EXPECT_EQ(ClassifyDiagnostics({{"01000", 0, "only a warning"}}), DbFailure::Other);
    EXPECT_EQ(ClassifyDiagnostics({}), DbFailure::Other);
}

TEST(DbError, TextGivesEveryRecordOrSaysThereWasNone)
{
    SDbError error;
    error.call = "SQLExecute";
    // Without diagnostics the name of the call is all there is to report, so the text falls back
    // on it.
    EXPECT_EQ(error.Text(), "SQLExecute failed and the driver gave no reason");
    error.diagnostics = {{"08S01", 35, "connection dead"}, {"", 0, "not connected"}};
    // Records are joined by "; " in their order. The second has an empty state, so its state and
    // number are left out, and the call is no longer named.
    EXPECT_EQ(error.Text(), "08S01 (35): connection dead; not connected");
}

}  // namespace
}  // namespace vantix::record
