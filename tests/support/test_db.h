#pragma once
// The database servers of a test program, as vantix-test-db (the native
// helper that runs the program, test_db_main_posix.cpp) started them: their
// connection strings and passwords from the environment, and the helper's
// control line to stop, kill and start them again mid-test. The same under
// Wine, where the servers and the ODBC drivers are the host's.

#include <cstdint>
#include <string>

namespace vantix::test {

enum class TestDbEngine : uint8_t { PostgreSQL, MariaDB };

// "postgresql", "mariadb": the engine in the helper's commands and variables.
const char* TestDbEngineName(TestDbEngine engine);

struct STestDb {
    std::string connectionString;  // DSN-less, without the password
    std::string password;          // given apart, as a setting gives it
    std::string dsn;               // a DSN of the tests' own odbc.ini for the same server
};

// The engine's server; false, with why, when the helper does not run this
// program or could not have the engine's server (its programs missing).
bool TestDbServer(TestDbEngine engine, STestDb* server, std::string* why);

// SQLite through its ODBC driver, on a file of `name` in a folder of the
// helper's; false, with why, without the driver.
bool TestSqliteConnectionString(const std::string& name, std::string* connectionString, std::string* why);

// Asks the helper to act on the engine's server: "STOP" (a clean shutdown),
// "KILL" (SIGKILL) or "START" (again, on the same port and data), and
// returns once it has. Throws std::runtime_error with the helper's reason.
void ControlTestDb(const std::string& command, TestDbEngine engine);

}  // namespace vantix::test
