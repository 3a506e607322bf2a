#pragma once
// What a database call that failed says: the driver's diagnostic records
// (SQLSTATE, the engine's own error number, the message), and what the
// failure means to a sender of records.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantix::record {

struct SDbDiagnostic {
    std::string sqlState;  // five characters ("08S01"); empty where the driver gave none
    int64_t nativeError = 0;
    std::string message;
};

enum class DbFailure : uint8_t {
    // The row is there already (a duplicate key): the record counts as stored.
    AlreadyStored,
    // The database cannot be reached, or the connection to it was lost: try again later.
    Unreachable,
    // The database refuses what the statement holds (a value it does not take,
    // a constraint, the statement itself): sending it again will not help.
    Refused,
    // Anything else (the driver manager, a driver missing, a DSN unknown, a
    // transaction that the server rolled back...).
    Other,
};

// What one diagnostic record means (of a failure; warnings are Other).
DbFailure ClassifyDiagnostic(const SDbDiagnostic& diagnostic);

struct SDbError {
    DbFailure failure = DbFailure::Other;
    std::string call;  // the ODBC call that failed ("SQLExecute")
    std::vector<SDbDiagnostic> diagnostics;
    // For a batch: the 0-based row the driver says failed, where it says so.
    int64_t row = -1;

    // "08001 (101): could not connect to server: Connection refused"; each
    // record so, joined by "; ". Holds no password: the driver's messages on
    // a connect have the connection's password taken out.
    std::string Text() const;
};

// The failure of a call from its records: the first that is not a warning
// (class 01) decides; a call that gave no record at all is Other.
DbFailure ClassifyDiagnostics(const std::vector<SDbDiagnostic>& diagnostics);

// The word for a failure: "already stored", "unreachable", "refused", "other".
const char* DbFailureName(DbFailure failure);

}  // namespace vantix::record
