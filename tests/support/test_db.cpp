/*
 * Reads from the environment what the helper set up, and sends it commands over a loopback
 * connection. VANTIX_TEST_DB_CONTROL serves twice: its presence shows that the helper runs this
 * program, and its value is the port for ControlTestDb. Nothing is cached; the variables are read
 * at each call.
 */
#include "support/test_db.h"

#include <cstdlib>
#include <stdexcept>

#include "support/loopback_line.h"

namespace vantix::test {

namespace {

// Long enough for a server's start on a loaded machine.
constexpr int kControlAnswerMs = 120000;

std::string Variable(const std::string& name)
{
    // An unset variable and an empty one look the same to the callers.
    const char* value = std::getenv(name.c_str());
    return value ? value : "";
}

std::string Prefix(TestDbEngine engine)
{
    return engine == TestDbEngine::PostgreSQL ? "VANTIX_TEST_DB_POSTGRESQL" : "VANTIX_TEST_DB_MARIADB";
}

}  // namespace

const char* TestDbEngineName(TestDbEngine engine)
{
    return engine == TestDbEngine::PostgreSQL ? "postgresql" : "mariadb";
}

bool TestDbServer(TestDbEngine engine, STestDb* server, std::string* why)
{
    const std::string prefix = Prefix(engine);
    if (Variable("VANTIX_TEST_DB_CONTROL").empty()) {
        *why = "run under vantix-test-db, which starts the database servers";
        return false;
    }
    // The helper sets this instead of the connection variables, so its text is passed on as the
    // reason.
    if (const std::string missing = Variable(prefix + "_MISSING"); !missing.empty()) {
        *why = missing;
        return false;
    }
    server->connectionString = Variable(prefix);
    server->password = Variable(prefix + "_PASSWORD");
    server->dsn = Variable(prefix + "_DSN");
    return true;
}

bool TestSqliteConnectionString(const std::string& name, std::string* connectionString, std::string* why)
{
    // Set only when the helper found the driver; otherwise the reason depends on whether the
    // helper runs at all.
    const std::string dir = Variable("VANTIX_TEST_DB_SQLITE_DIR");
    if (dir.empty()) {
        *why = Variable("VANTIX_TEST_DB_CONTROL").empty() ? "run under vantix-test-db, which names SQLite's driver"
                                                           : Variable("VANTIX_TEST_DB_SQLITE_MISSING");
        return false;
    }
    // The host's driver opens the file: a host path, under Wine too.
    *connectionString = "Driver={SQLite3};Database=" + dir + "/" + name + ";";
    return true;
}

void ControlTestDb(const std::string& command, TestDbEngine engine)
{
    const std::string port = Variable("VANTIX_TEST_DB_CONTROL");
    if (port.empty()) throw std::runtime_error("not run under vantix-test-db");
    // Each command has a connection of its own, and sends for example "STOP mariadb".
    CLoopbackLine line(std::atoi(port.c_str()));
    line.SendLine(command + " " + TestDbEngineName(engine));
    const std::string answer = line.ReceiveLine(kControlAnswerMs);
    // Only a bare "OK" counts as success; other text, such as "ERR" with its reason, ends up in
    // the exception.
    if (answer != "OK") throw std::runtime_error("vantix-test-db: " + command + ": " + answer);
}

}  // namespace vantix::test
