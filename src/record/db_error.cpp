#include "record/db_error.h"

#include <array>

namespace vantix::record {

namespace {

// The engines do not agree on one SQLSTATE for these, so some are told apart
// by the engine's own number as well (nativeError 0: any).
struct SStateRule {
    std::string_view state;  // a whole SQLSTATE, or its two-character class
    int64_t nativeError;
    DbFailure failure;
};

constexpr std::array kRules = {
    // A duplicate key.
    SStateRule{"23505", 0, DbFailure::AlreadyStored},     // PostgreSQL
    SStateRule{"23000", 1062, DbFailure::AlreadyStored},  // MariaDB, MySQL
    SStateRule{"23000", 2627, DbFailure::AlreadyStored},  // SQL Server: a primary key
    SStateRule{"23000", 2601, DbFailure::AlreadyStored},  // SQL Server: a unique index
    // MariaDB's driver says HY000 when it cannot connect (2002: no socket,
    // 2003: no server at the port, 2005: unknown host) or has lost the
    // server (2006: gone away, 2013: lost during a query).
    SStateRule{"HY000", 2002, DbFailure::Unreachable},
    SStateRule{"HY000", 2003, DbFailure::Unreachable},
    SStateRule{"HY000", 2005, DbFailure::Unreachable},
    SStateRule{"HY000", 2006, DbFailure::Unreachable},
    SStateRule{"HY000", 2013, DbFailure::Unreachable},
    SStateRule{"HYT01", 0, DbFailure::Unreachable},  // the connection timed out
    // PostgreSQL ends its connections when it shuts down (57P01, also when
    // its postmaster was killed), crashes (57P02) or is not up yet (57P03).
    SStateRule{"57P01", 0, DbFailure::Unreachable},
    SStateRule{"57P02", 0, DbFailure::Unreachable},
    SStateRule{"57P03", 0, DbFailure::Unreachable},
    // Connection exceptions.
    SStateRule{"08", 0, DbFailure::Unreachable},
    // Data exceptions, syntax and access rules, and the other constraints.
    SStateRule{"22", 0, DbFailure::Refused},
    SStateRule{"42", 0, DbFailure::Refused},
    SStateRule{"23", 0, DbFailure::Refused},
};

// SQLite's driver says HY000 and SQLite's SQLITE_CONSTRAINT (19) for every
// constraint: only the message tells a duplicate key from a NULL.
bool IsSqliteDuplicate(const SDbDiagnostic& diagnostic)
{
    return diagnostic.sqlState == "HY000" && diagnostic.nativeError == 19 &&
           (diagnostic.message.find("UNIQUE constraint failed") != std::string::npos ||
            diagnostic.message.find("PRIMARY KEY must be unique") != std::string::npos ||
            diagnostic.message.find("is not unique") != std::string::npos);
}

}  // namespace

DbFailure ClassifyDiagnostic(const SDbDiagnostic& diagnostic)
{
    if (IsSqliteDuplicate(diagnostic)) return DbFailure::AlreadyStored;
    if (diagnostic.sqlState == "HY000" && diagnostic.nativeError == 19) return DbFailure::Refused;
    const std::string_view state = diagnostic.sqlState;
    for (const SStateRule& rule : kRules) {
        const bool stateMatches = rule.state.size() == 2 ? state.substr(0, 2) == rule.state : state == rule.state;
        if (stateMatches && (rule.nativeError == 0 || rule.nativeError == diagnostic.nativeError)) return rule.failure;
    }
    return DbFailure::Other;
}

DbFailure ClassifyDiagnostics(const std::vector<SDbDiagnostic>& diagnostics)
{
    for (const SDbDiagnostic& diagnostic : diagnostics)
        if (diagnostic.sqlState.substr(0, 2) != "01") return ClassifyDiagnostic(diagnostic);
    return DbFailure::Other;
}

const char* DbFailureName(DbFailure failure)
{
    switch (failure) {
    case DbFailure::AlreadyStored: return "already stored";
    case DbFailure::Unreachable: return "unreachable";
    case DbFailure::Refused: return "refused";
    case DbFailure::Other: break;
    }
    return "other";
}

std::string SDbError::Text() const
{
    std::string text;
    for (const SDbDiagnostic& diagnostic : diagnostics) {
        if (!text.empty()) text += "; ";
        if (!diagnostic.sqlState.empty()) text += diagnostic.sqlState + " (" + std::to_string(diagnostic.nativeError) + "): ";
        text += diagnostic.message;
    }
    if (text.empty()) text = call + " failed and the driver gave no reason";
    return text;
}

}  // namespace vantix::record
