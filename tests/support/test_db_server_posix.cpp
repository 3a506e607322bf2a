/*
 * Runs throwaway PostgreSQL or MariaDB servers as child processes and writes the ODBC files
 * through which tests reach them. Install prepares the folder, password and data directory; Start
 * then picks a port, and StartOnce spawns the server and hands over to WaitReady, which polls
 * until it takes connections. Stop and Kill end the process but keep port and data, so Start can
 * bring the same server back. A process id of 0 in m_pid marks that no server runs, and the
 * methods steer by it. Failures come back as false with a text in `why`, often with the end of the
 * log.
 */
#include "support/test_db_server_posix.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <glob.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace vantix::test {

namespace {

// Generous: a loaded CI machine runs every preset's tests at once.
constexpr auto kReadyTimeout = std::chrono::seconds(90);
// Bounds two waits: Stop's for a clean shutdown, and Kill's for the process group to become empty.
constexpr auto kStopTimeout = std::chrono::seconds(60);
// A test server's data is thrown away: no waits for the disk, which on a
// machine busy writing made mariadb-install-db take 5 s instead of 0.6 s.
// (PostgreSQL: initdb --no-sync, fsync=off.) A commit is still written to
// the log file, so that it outlives a server killed with SIGKILL.
const char* const kMariadbUnsynced[] = {"--innodb-flush-method=nosync", "--innodb-doublewrite=0",
                                        "--innodb-flush-log-at-trx-commit=2", "--innodb-log-file-size=16M"};

// A file that cannot be opened reads as empty text. StartOnce counts on that: before the first
// start there is no server.log, and its size comes out as 0.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The mode counts only when the file is created; an existing file is emptied and keeps its
// permissions. A short write is a failure.
bool WriteText(const std::string& path, const std::string& text, mode_t mode)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0) return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // close comes first in the condition, so the descriptor is released even when the write
    // failed.
    return close(fd) == 0 && ok;
}

// The first file that a pattern finds, the last in name order (the newest version).
std::string Newest(const std::string& pattern)
{
    // Zeroed, so that globfree below has a valid structure to work on when nothing matched.
    glob_t found{};
    std::string path;
    if (glob(pattern.c_str(), 0, nullptr, &found) == 0 && found.gl_pathc > 0) path = found.gl_pathv[found.gl_pathc - 1];
    globfree(&found);
    return path;
}

// The order of `dirs` is the order of preference; an empty result means that no directory has an
// executable of that name.
std::string InPath(const std::string& name, const std::vector<std::string>& dirs)
{
    for (const std::string& dir : dirs)
        if (access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
    return {};
}

// The star stands for the architecture's directory, as in /usr/lib/x86_64-linux-gnu/odbc. An empty
// result means the driver is not installed, which is what the callers test.
std::string DriverFile(const std::string& name) { return Newest("/usr/lib/*/odbc/" + name); }

// /usr/lib/postgresql/16/bin/initdb gives /usr/lib/postgresql/16/bin; no match gives an empty
// path, which Available tests for.
std::string PostgresBinDir() { return std::filesystem::path(Newest("/usr/lib/postgresql/*/bin/initdb")).parent_path(); }

std::string Mariadbd() { return InPath("mariadbd", {"/usr/sbin", "/usr/bin", "/usr/local/sbin"}); }
std::string MariadbInstallDb() { return InPath("mariadb-install-db", {"/usr/bin", "/usr/sbin", "/usr/local/bin"}); }

// The server's own user when we are root (initdb refuses root, mariadbd
// wants --user); ourselves otherwise.
struct SAccount {
    // While this is false the server keeps our own user, and uid and gid are not used.
    bool change = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Fails only as root without the engine's user. For other users it succeeds and leaves `account`
// as it came, so callers pass a fresh one.
bool AccountFor(TestDbEngine engine, SAccount* account, std::string* why)
{
    if (geteuid() != 0) return true;
    const char* name = engine == TestDbEngine::PostgreSQL ? "postgres" : "mysql";
    const passwd* user = getpwnam(name);
    if (!user) {
        if (why) *why = std::string("running as root and there is no user ") + name + " to run the server as";
        return false;
    }
    account->change = true;
    account->uid = user->pw_uid;
    account->gid = user->pw_gid;
    return true;
}

bool MakeDir(const std::string& path, const SAccount& account, mode_t mode, std::string* why)
{
    // A folder that already exists is accepted and still gets its owner set below. Here `why` must
    // not be null; Install sees to that.
    if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST) {
        *why = "cannot make " + path + ": " + std::strerror(errno);
        return false;
    }
    if (account.change && chown(path.c_str(), account.uid, account.gid) != 0) {
        *why = "cannot give " + path + " to the server's user: " + std::strerror(errno);
        return false;
    }
    return true;
}

// Binds to port 0, which lets the kernel choose a free port, and reads the choice back with
// getsockname. The port is free again after close, so another program can take it before the
// server does; Start retries for that case. Returns 0 on failure.
int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// Letters and digits, and the characters that a connection string must
// brace and double: every connect of the tests goes through that.
std::string RandomPassword()
{
    // 8 bytes become 16 hex digits, so the password has 2 + 16 + 4 = 22 characters. None of them
    // is a quote or a backslash, which lets Install put it into an SQL string as it is.
    unsigned char bytes[8] = {};
    std::ifstream random("/dev/urandom", std::ios::binary);
    random.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    std::string password = "Vx";
    for (unsigned char b : bytes) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", b);
        password += hex;
    }
    return password + "};{=";
}

// Starts argv with its output appended to `log`, as `account`, in a process
// group of its own, dying with the calling thread.
pid_t Spawn(const std::vector<std::string>& args, const SAccount& account, const std::string& dir,
            const std::string& log)
{
    // Built before the fork, so that the child need not allocate memory between fork and execv.
    // The copy is there because execv wants pointers to non-const characters.
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Taken before the fork, for the child's check below that its parent is still the same.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    // The parent leaves here with the child's pid, or with -1 if fork failed; the rest runs in the
    // child, which ends in execv or _exit and does not return.
    if (pid != 0) return pid;
    // The group's id becomes the child's pid, which is why Kill can reach the whole group through
    // -m_pid.
    setpgid(0, 0);
    const int in = open("/dev/null", O_RDONLY);
    // Opened before the change of user, with the caller's rights. Appending keeps the output of
    // earlier starts, on which the offset taken in StartOnce relies.
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(126);
    // Groups first, the user last: once setuid has given up root, the process may no longer change
    // its groups.
    if (account.change && (setgroups(0, nullptr) != 0 || setgid(account.gid) != 0 || setuid(account.uid) != 0))
        _exit(126);
    // After the change of user, which clears it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal will come any more. The child
    // then has another parent and ends itself.
    if (getppid() != parent) _exit(126);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    // Reached only when execv fails. Install sees 127, or the 126 of a failed preparation, as a
    // failed program; WaitReady sees a server that ended.
    _exit(127);
}

// Waits for a program to its end; its exit code, or -1.
int WaitFor(pid_t pid)
{
    // A wait interrupted by a signal is repeated. A program ended by a signal has no exit code and
    // gives -1, so Install counts it as failed.
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Does not block. A true result has also reaped the child, so it comes once: the caller must then
// set m_pid to 0, since the system may give that pid to another process.
bool ChildEnded(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

// Steps back from the end, one newline for each line wanted. A newline at the very end uses up one
// of them: for "a\nb\nc\n" and 2 the search stops at index 5, then 3, and returns "c\n". Text with
// fewer newlines is returned whole.
std::string Tail(const std::string& text, size_t lines)
{
    size_t at = text.size();
    while (lines-- > 0 && at > 0) {
        at = text.rfind('\n', at - 1);
        if (at == std::string::npos) return text;
    }
    return text.substr(at + 1);
}

}  // namespace

// Checks the user, then the ODBC driver, then the server's programs, and reports the first that is
// missing. `why` may be null.
bool CTestDbServer::Available(TestDbEngine engine, std::string* why)
{
    SAccount account;
    if (!AccountFor(engine, &account, why)) return false;
    if (DriverFile(engine == TestDbEngine::PostgreSQL ? "psqlodbcw.so" : "libmaodbc.so").empty()) {
        if (why)
            *why = engine == TestDbEngine::PostgreSQL ? "psqlODBC is not installed (apt-get install odbc-postgresql)"
                                                      : "MariaDB's ODBC driver is not installed (apt-get install odbc-mariadb)";
        return false;
    }
    if (engine == TestDbEngine::PostgreSQL) {
        const std::string bin = PostgresBinDir();
        // The directory was found through initdb; StartOnce also needs the postgres program beside
        // it.
        if (bin.empty() || access((bin + "/postgres").c_str(), X_OK) != 0) {
            if (why) *why = "PostgreSQL's server is not installed (apt-get install postgresql)";
            return false;
        }
        return true;
    }
    if (Mariadbd().empty() || MariadbInstallDb().empty()) {
        if (why) *why = "MariaDB's server is not installed (apt-get install mariadb-server)";
        return false;
    }
    return true;
}

// The server must be gone before its folder is removed, or it could still write there. The error
// code overload keeps a failed removal from throwing out of the destructor.
CTestDbServer::~CTestDbServer()
{
    Kill();
    if (!m_dir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
}

bool CTestDbServer::Install(const std::string& root, std::string* why)
{
    std::string ignored;
    // From here on `why` points to a string, so the helpers can write to it without a check.
    if (!why) why = &ignored;
    if (!Available(m_engine, why)) return false;
    SAccount account;
    AccountFor(m_engine, &account, why);
    const bool postgres = m_engine == TestDbEngine::PostgreSQL;
    // The folder is named after the engine alone, so two servers of the same engine need different
    // roots.
    m_dir = root + "/" + TestDbEngineName(m_engine);
    if (!MakeDir(m_dir, account, 0700, why)) return false;
    m_password = RandomPassword();
    std::vector<std::string> install;
    if (postgres) {
        m_binDir = PostgresBinDir();
        m_database = "postgres";
        const std::string pwfile = m_dir + "/pwfile";
        // initdb runs as the server's user and must be able to read this file of mode 0600, hence
        // the change of owner.
        if (!WriteText(pwfile, m_password + "\n", 0600) ||
            (account.change && chown(pwfile.c_str(), account.uid, account.gid) != 0)) {
            *why = "cannot write " + pwfile;
            return false;
        }
        // The superuser is the tests' user, with a password over TCP.
        install = {m_binDir + "/initdb", "--no-sync", "-D", m_dir + "/data", "-U", m_user, "--pwfile=" + pwfile,
                   "--auth-local=trust", "--auth-host=scram-sha-256", "-E", "UTF8", "--locale=C.UTF-8"};
    } else {
        m_database = "vantix";
        // Read once, on the first start: the tests' user and database.
        const std::string init = "CREATE USER IF NOT EXISTS '" + m_user + "'@'127.0.0.1' IDENTIFIED BY '" + m_password +
                                 "';\nGRANT ALL PRIVILEGES ON *.* TO '" + m_user + "'@'127.0.0.1';\n" +
                                 "CREATE DATABASE IF NOT EXISTS " + m_database + " CHARACTER SET utf8mb4;\n";
        // Stays in the folder after Install, because the server reads it on its first start.
        const std::string initFile = m_dir + "/init.sql";
        if (!WriteText(initFile, init, 0600) ||
            (account.change && chown(initFile.c_str(), account.uid, account.gid) != 0)) {
            *why = "cannot write " + initFile;
            return false;
        }
        // MariaDB's programs accept --no-defaults only as the first option; it keeps the machine's
        // own my.cnf out of the tests.
        install = {MariadbInstallDb(), "--no-defaults", "--datadir=" + m_dir + "/data",
                   "--auth-root-authentication-method=socket", "--skip-test-db"};
        if (!m_durable) install.insert(install.end(), std::begin(kMariadbUnsynced), std::end(kMariadbUnsynced));
    }
    const std::string installLog = m_dir + "/install.log";
    const pid_t pid = Spawn(install, account, m_dir, installLog);
    // The test for a failed fork must come first: WaitFor(-1) would wait for any child of this
    // process.
    if (pid < 0 || WaitFor(pid) != 0) {
        *why = install.front() + " failed: " + Tail(ReadText(installLog), 8);
        return false;
    }
    // The password lies there in plain text, and initdb was its one reader.
    if (postgres) unlink((m_dir + "/pwfile").c_str());
    return true;
}

bool CTestDbServer::Start(std::string* why)
{
    std::string ignored;
    if (!why) why = &ignored;
    // Starting a running server changes nothing and succeeds.
    if (m_pid != 0) return true;
    if (m_dir.empty()) {
        *why = "the server was not made";
        return false;
    }
    // The port is already known from an earlier start, and connection strings handed out may
    // contain it. So there is one attempt on that port and no search for another.
    if (m_port != 0) return StartOnce(why);
    // A port that another program takes between our look and the server's bind: try another.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = FreePort();
        if (StartOnce(why)) return true;
    }
    // Forgets the port that failed, so that a later Start looks for a new one.
    m_port = 0;
    return false;
}

bool CTestDbServer::StartOnce(std::string* why)
{
    SAccount account;
    AccountFor(m_engine, &account, why);
    const std::string log = m_dir + "/server.log";
    // The log grows over all starts. With 5,000 bytes from an earlier run, WaitReady searches from
    // offset 5,000 and cannot take the old "ready for connections" for the new server's.
    const size_t logStart = ReadText(log).size();
    std::vector<std::string> args;
    const std::string port = std::to_string(m_port);
    if (m_engine == TestDbEngine::PostgreSQL) {
        // Not through pg_ctl, which leaves the server to init: a child of
        // ours dies with us.
        args = {m_binDir + "/postgres", "-D", m_dir + "/data", "-k", m_dir, "-p", port,
                "-c", "listen_addresses=127.0.0.1", "-c", m_durable ? "fsync=on" : "fsync=off"};
    } else {
        args = {Mariadbd(), "--no-defaults", "--datadir=" + m_dir + "/data", "--socket=" + m_dir + "/mariadb.sock",
                "--port=" + port, "--bind-address=127.0.0.1", "--skip-name-resolve",
                "--pid-file=" + m_dir + "/mariadb.pid", "--log-error=" + log, "--innodb-buffer-pool-size=32M"};
        if (!m_durable) args.insert(args.end(), std::begin(kMariadbUnsynced), std::end(kMariadbUnsynced));
        // Given again if an earlier first start failed, since m_firstStart is cleared only by a
        // ready server. The IF NOT EXISTS in the script allows for its running twice.
        if (m_firstStart) args.push_back("--init-file=" + m_dir + "/init.sql");
    }
    m_pid = Spawn(args, account, m_dir, log);
    if (m_pid < 0) {
        // The -1 of a failed fork must not stay: Kill would take it for a group and negate it to
        // process 1.
        m_pid = 0;
        *why = std::string("cannot start ") + args.front() + ": " + std::strerror(errno);
        return false;
    }
    // If the server ended by itself, WaitReady has set m_pid to 0 and Kill does nothing; after a
    // timeout it removes the server that still runs.
    if (!WaitReady(logStart, why)) {
        Kill();
        return false;
    }
    m_firstStart = false;
    return true;
}

bool CTestDbServer::WaitReady(size_t logStart, std::string* why)
{
    const auto until = std::chrono::steady_clock::now() + kReadyTimeout;
    const std::string log = m_dir + "/server.log";
    while (std::chrono::steady_clock::now() < until) {
        // Looked at on every turn, so that a server that gives up, for instance over a taken port,
        // is reported at once and not after the full timeout.
        if (ChildEnded(m_pid)) {
            m_pid = 0;
            *why = std::string(TestDbEngineName(m_engine)) + " server ended at its start: " + LogTail();
            return false;
        }
        if (m_engine == TestDbEngine::PostgreSQL) {
            // postmaster.pid: its pid on the first line (a killed server's file
            // stays), "ready" on the eighth once it takes connections.
            std::istringstream lines(ReadText(m_dir + "/data/postmaster.pid"));
            std::vector<std::string> fields;
            for (std::string line; std::getline(lines, line);) fields.push_back(line);
            // The pid must match because a file left by a killed server could still say "ready".
            // rfind from position 0 tests for a prefix, so blanks after the word do no harm.
            if (fields.size() >= 8 && fields[0] == std::to_string(m_pid) && fields[7].rfind("ready", 0) == 0) return true;
        } else if (ReadText(log).find("ready for connections", logStart) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    *why = std::string(TestDbEngineName(m_engine)) + " server not ready in time: " + LogTail();
    return false;
}

// Without a running server there is nothing to do, and that counts as success. `why` may be null.
bool CTestDbServer::Stop(std::string* why)
{
    if (m_pid == 0) return true;
    // PostgreSQL's fast shutdown (what pg_ctl stop -m fast sends); MariaDB's normal one.
    kill(m_pid, m_engine == TestDbEngine::PostgreSQL ? SIGINT : SIGTERM);
    const auto until = std::chrono::steady_clock::now() + kStopTimeout;
    while (!ChildEnded(m_pid)) {
        if (std::chrono::steady_clock::now() >= until) {
            if (why) *why = "the server did not stop in time: " + LogTail();
            // The server is gone after this as well, but not cleanly, hence the false. Port and
            // data remain, and Start can be called again.
            Kill();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_pid = 0;
    return true;
}

void CTestDbServer::Kill()
{
    if (m_pid == 0) return;
    // Kept apart from m_pid as the group's id, which stays valid for as long as the group has a
    // member, even after its leader is reaped.
    const pid_t group = m_pid;
    kill(-group, SIGKILL);
    // A killed child stays as a zombie, and so as a member of the group, until it is reaped.
    WaitFor(m_pid);
    // PostgreSQL's backends are left orphans: they are gone once the group is
    // empty. (A subreaper gets them as children: reap those.)
    const auto until = std::chrono::steady_clock::now() + kStopTimeout;
    // Signal 0 sends nothing and succeeds while the group has a member. The deadline keeps a
    // process that will not go from blocking the tests for good.
    while (kill(-group, 0) == 0 && std::chrono::steady_clock::now() < until) {
        kill(-group, SIGKILL);
        int status = 0;
        // WNOHANG takes the children that have ended and does not wait for others; with none left
        // to reap, waitpid gives 0 or -1 and the loop ends.
        while (waitpid(-group, &status, WNOHANG) > 0) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_pid = 0;
}

std::string CTestDbServer::LogTail() const { return Tail(ReadText(m_dir + "/server.log"), 8); }

std::string CTestDbServer::ConnectionString() const
{
    // Must be the section names that WriteTestOdbcConfig puts into odbcinst.ini, since the driver
    // manager looks the driver up by them.
    const std::string driver = m_engine == TestDbEngine::PostgreSQL ? "PostgreSQL Unicode" : "MariaDB Unicode";
    return "Driver={" + driver + "};Server=127.0.0.1;Port=" + std::to_string(m_port) + ";Database=" + m_database +
           ";Uid=" + m_user + ";";
}

// The two drivers read different keys: Servername and Username for PostgreSQL, Server and User for
// MariaDB. The blank line at the end lets sections be joined into one odbc.ini. The password is
// not in it.
std::string CTestDbServer::OdbcIniSection(const std::string& dsn) const
{
    if (m_engine == TestDbEngine::PostgreSQL)
        return "[" + dsn + "]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=" + std::to_string(m_port) +
               "\nDatabase=" + m_database + "\nUsername=" + m_user + "\n\n";
    return "[" + dsn + "]\nDriver=MariaDB Unicode\nServer=127.0.0.1\nPort=" + std::to_string(m_port) +
           "\nDatabase=" + m_database + "\nUser=" + m_user + "\n\n";
}

bool TestOdbcHasSqlite() { return !DriverFile("libsqlite3odbc.so").empty(); }

// A driver that is not installed just gets no section, and the result is still true. `dir` must
// exist; files already there are overwritten.
bool WriteTestOdbcConfig(const std::string& dir, const std::string& odbcIni, std::string* why)
{
    const std::string postgres = DriverFile("psqlodbcw.so");
    const std::string mariadb = DriverFile("libmaodbc.so");
    const std::string sqlite = DriverFile("libsqlite3odbc.so");
    std::string drivers = "[ODBC]\nTrace=No\n\n";
    if (!postgres.empty()) drivers += "[PostgreSQL Unicode]\nDriver=" + postgres + "\nCommLog=0\nDebug=0\n\n";
    if (!mariadb.empty()) drivers += "[MariaDB Unicode]\nDriver=" + mariadb + "\n\n";
    if (!sqlite.empty()) drivers += "[SQLite3]\nDriver=" + sqlite + "\n\n";
    // If odbcinst.ini cannot be written, odbc.ini is not attempted.
    if (!WriteText(dir + "/odbcinst.ini", drivers, 0644) || !WriteText(dir + "/odbc.ini", odbcIni, 0644)) {
        if (why) *why = "cannot write the ODBC configuration in " + dir;
        return false;
    }
    return true;
}

}  // namespace vantix::test
