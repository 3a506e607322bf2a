#pragma once
// A private database server for tests: PostgreSQL or MariaDB in a folder of
// its own, on a free port of 127.0.0.1, with a user and a random password;
// stopped cleanly or killed, and started again on the same port and data;
// gone with its folder when destroyed. As root the server runs as its
// engine's user (postgres, mysql), which initdb and mariadbd require. The
// servers die with the thread that started them (PR_SET_PDEATHSIG), so a
// helper that is killed leaves none behind: start them from one that lives
// as long as they do.

#include <string>
#include <sys/types.h>

#include "support/test_db.h"

namespace vantix::test {

class CTestDbServer {
public:
    explicit CTestDbServer(TestDbEngine engine) : m_engine(engine) {}
    ~CTestDbServer();
    CTestDbServer(const CTestDbServer&) = delete;
    CTestDbServer& operator=(const CTestDbServer&) = delete;

    // Whether this machine has the engine's programs (and, as root, its user).
    static bool Available(TestDbEngine engine, std::string* why);

    // Waits for the disk at each commit as a production server does (before
    // Install): for figures; tests need not.
    void SetDurable(bool durable) { m_durable = durable; }

    // A fresh server in a folder under `root` (which must let the server's
    // user in), started. False with why.
    bool Create(const std::string& root, std::string* why) { return Install(root, why) && Start(why); }
    // The folder and the server's data made (initdb, mariadb-install-db), not
    // started yet: from any thread, for servers made side by side.
    bool Install(const std::string& root, std::string* why);
    // A clean shutdown (PostgreSQL's fast one: clients are disconnected).
    bool Stop(std::string* why);
    // SIGKILL to the server and every process it started.
    void Kill();
    // Starts it (on a free port the first time), or again on the same port and data.
    bool Start(std::string* why);

    TestDbEngine Engine() const { return m_engine; }
    int Port() const { return m_port; }
    const std::string& User() const { return m_user; }
    const std::string& Password() const { return m_password; }
    const std::string& Database() const { return m_database; }
    // DSN-less, through the driver that odbcinst.ini names (WriteTestOdbcConfig); without the password.
    std::string ConnectionString() const;
    // The DSN's section for odbc.ini, under the name `dsn`.
    std::string OdbcIniSection(const std::string& dsn) const;

private:
    bool StartOnce(std::string* why);
    bool WaitReady(size_t logStart, std::string* why);
    std::string LogTail() const;

    TestDbEngine m_engine;
    std::string m_dir;      // the server's folder: data/, its socket, its log
    std::string m_binDir;   // PostgreSQL's programs
    std::string m_user = "vantix";
    std::string m_password;
    std::string m_database;
    int m_port = 0;
    pid_t m_pid = 0;        // the server, leader of its own process group
    bool m_firstStart = true;
    bool m_durable = false;
};

// The tests' own ODBC configuration in `dir`: an odbcinst.ini naming the
// drivers' files that Debian installs (PostgreSQL Unicode with CommLog off,
// which would leave a file per connection in /tmp; MariaDB Unicode; SQLite3
// where it is installed), and an odbc.ini of DSNs. For ODBCSYSINI=dir.
bool WriteTestOdbcConfig(const std::string& dir, const std::string& odbcIni, std::string* why);
// Whether the configuration has SQLite's driver.
bool TestOdbcHasSqlite();

}  // namespace vantix::test
