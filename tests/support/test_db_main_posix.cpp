// vantix-test-db: runs a test program with database servers of its own, a
// private PostgreSQL and a private MariaDB (CTestDbServer), and the tests'
// own ODBC configuration. A native program: under Wine the Windows test
// program reaches the same servers through Wine's odbc32, which passes every
// call to the host's unixODBC and reads the same configuration.
//
// Usage:
//   vantix-test-db -- program [args...]
//       Starts the servers, runs the program with the variables below, serves
//       its control line until it ends, removes the servers and their folder
//       and exits with the program's exit code (128 + signal when killed).
//
// The program's environment:
//   ODBCSYSINI, ODBCINI           the tests' odbcinst.ini and odbc.ini (CommLog off)
//   VANTIX_TEST_DB_CONTROL        the control line's port on 127.0.0.1
//   VANTIX_TEST_DB_<ENGINE>       a DSN-less connection string, without password
//   VANTIX_TEST_DB_<ENGINE>_PASSWORD, VANTIX_TEST_DB_<ENGINE>_DSN
//   VANTIX_TEST_DB_<ENGINE>_MISSING  instead of those: why there is no such server
//   VANTIX_TEST_DB_SQLITE_DIR     a folder for SQLite files, where its driver is installed
// ENGINE is POSTGRESQL or MARIADB. A server that cannot start although its
// programs are installed fails the run.
//
// Control line: one command per line, answered by one line, "OK" or "ERR"
// and a reason: STOP engine (a clean shutdown), KILL engine (SIGKILL), START
// engine (again, on the same port and data), PING. engine: postgresql, mariadb.

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/test_db_server_posix.h"

using vantix::test::CTestDbServer;
using vantix::test::TestDbEngine;

namespace {

volatile sig_atomic_t g_stopRequested = 0;

void OnStopSignal(int) { g_stopRequested = 1; }

std::string Upper(std::string text)
{
    for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return text;
}

std::string TempRoot()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

// The folders of helpers that were killed (their pid in the name is gone).
void RemoveStaleFolders()
{
    const std::string prefix = "vantix-test-db-";
    DIR* dir = opendir(TempRoot().c_str());
    if (!dir) return;
    std::vector<std::string> stale;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind(prefix, 0) != 0) continue;
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) stale.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : stale) {
        std::error_code ignored;
        std::filesystem::remove_all(TempRoot() + "/" + name, ignored);
    }
}

int ListenOnLoopback(int* port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    *port = ntohs(address.sin_port);
    return fd;
}

struct SClient {
    int fd;
    std::string pending;
};

class CHelper {
public:
    ~CHelper()
    {
        m_servers.clear();
        if (!m_root.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_root, ignored);
        }
    }

    bool Prepare(std::string* why)
    {
        RemoveStaleFolders();
        std::string pattern = TempRoot() + "/vantix-test-db-" + std::to_string(getpid()) + "-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            *why = "cannot make a folder in " + TempRoot() + ": " + std::strerror(errno);
            return false;
        }
        m_root = pattern;
        // The servers' users must get in.
        chmod(m_root.c_str(), 0755);
        mkdir((m_root + "/odbc").c_str(), 0755);
        mkdir((m_root + "/sqlite").c_str(), 0755);

        std::string odbcIni;
        std::vector<std::unique_ptr<CTestDbServer>> made;
        for (TestDbEngine engine : {TestDbEngine::PostgreSQL, TestDbEngine::MariaDB}) {
            const std::string name = Upper(vantix::test::TestDbEngineName(engine));
            std::string missing;
            if (!CTestDbServer::Available(engine, &missing)) {
                m_environment.emplace_back("VANTIX_TEST_DB_" + name + "_MISSING", missing);
                continue;
            }
            made.push_back(std::make_unique<CTestDbServer>(engine));
        }
        // initdb and mariadb-install-db side by side; the servers are started
        // from this thread, which they die with.
        std::vector<std::string> failures(made.size());
        std::vector<std::thread> installs;
        for (size_t i = 0; i < made.size(); ++i)
            installs.emplace_back([&, i] {
                if (!made[i]->Install(m_root, &failures[i]) && failures[i].empty()) failures[i] = "cannot install";
            });
        for (std::thread& t : installs) t.join();
        for (size_t i = 0; i < made.size(); ++i) {
            if (!failures[i].empty() || !made[i]->Start(&failures[i])) {
                *why = failures[i];
                return false;
            }
            const std::string name = Upper(vantix::test::TestDbEngineName(made[i]->Engine()));
            const std::string dsn = std::string("vantix_test_") + vantix::test::TestDbEngineName(made[i]->Engine());
            m_environment.emplace_back("VANTIX_TEST_DB_" + name, made[i]->ConnectionString());
            m_environment.emplace_back("VANTIX_TEST_DB_" + name + "_PASSWORD", made[i]->Password());
            m_environment.emplace_back("VANTIX_TEST_DB_" + name + "_DSN", dsn);
            odbcIni += made[i]->OdbcIniSection(dsn);
        }
        m_servers = std::move(made);
        if (!vantix::test::WriteTestOdbcConfig(m_root + "/odbc", odbcIni, why)) return false;
        m_environment.emplace_back("ODBCSYSINI", m_root + "/odbc");
        m_environment.emplace_back("ODBCINI", m_root + "/odbc/odbc.ini");
        if (vantix::test::TestOdbcHasSqlite())
            m_environment.emplace_back("VANTIX_TEST_DB_SQLITE_DIR", m_root + "/sqlite");
        else
            m_environment.emplace_back("VANTIX_TEST_DB_SQLITE_MISSING",
                                       "SQLite's ODBC driver is not installed (apt-get install libsqliteodbc)");

        m_listen = ListenOnLoopback(&m_controlPort);
        if (m_listen < 0) {
            *why = std::string("cannot listen on 127.0.0.1: ") + std::strerror(errno);
            return false;
        }
        m_environment.emplace_back("VANTIX_TEST_DB_CONTROL", std::to_string(m_controlPort));
        return true;
    }

    // Runs the program and serves it; its exit code.
    int Run(char** argv)
    {
        const pid_t child = fork();
        if (child < 0) return 125;
        if (child == 0) {
            for (const auto& [name, value] : m_environment) setenv(name.c_str(), value.c_str(), 1);
            execvp(argv[0], argv);
            std::fprintf(stderr, "vantix-test-db: cannot run %s: %s\n", argv[0], std::strerror(errno));
            _exit(127);
        }
        bool forwarded = false;
        for (;;) {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            if (g_stopRequested && !forwarded) {
                kill(child, SIGTERM);
                forwarded = true;
            }
            Serve(50);
        }
    }

private:
    void Serve(int timeoutMs)
    {
        std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
        for (const SClient& client : m_clients) fds.push_back({client.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), timeoutMs) <= 0) return;
        if (fds[0].revents & POLLIN) {
            const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) m_clients.push_back({fd, {}});
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            SClient& client = m_clients[i - 1];
            char buffer[512];
            const ssize_t n = read(client.fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(client.fd);
                client.fd = -1;
                continue;
            }
            client.pending.append(buffer, static_cast<size_t>(n));
            for (size_t end; (end = client.pending.find('\n')) != std::string::npos;) {
                std::string line = client.pending.substr(0, end);
                client.pending.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                const std::string answer = Answer(line) + "\n";
                if (write(client.fd, answer.data(), answer.size()) < 0) break;
            }
        }
        std::erase_if(m_clients, [](const SClient& client) { return client.fd < 0; });
    }

    std::string Answer(const std::string& line)
    {
        const size_t blank = line.find(' ');
        const std::string command = line.substr(0, blank);
        const std::string engine = blank == std::string::npos ? "" : line.substr(blank + 1);
        if (command == "PING") return "OK vantix-test-db";
        CTestDbServer* server = nullptr;
        for (const auto& s : m_servers)
            if (engine == vantix::test::TestDbEngineName(s->Engine())) server = s.get();
        if (!server) return "ERR no server " + engine;
        std::string why;
        if (command == "STOP") return server->Stop(&why) ? "OK" : "ERR " + why;
        if (command == "KILL") {
            server->Kill();
            return "OK";
        }
        if (command == "START") return server->Start(&why) ? "OK" : "ERR " + why;
        return "ERR unknown command " + command;
    }

    std::string m_root;
    std::vector<std::unique_ptr<CTestDbServer>> m_servers;
    std::vector<std::pair<std::string, std::string>> m_environment;
    int m_listen = -1;
    int m_controlPort = 0;
    std::vector<SClient> m_clients;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || std::strcmp(argv[1], "--") != 0) {
        std::fprintf(stderr, "usage: vantix-test-db -- program [args...]\n");
        return 2;
    }
    // PostgreSQL's backends, orphaned when a test kills their server, come
    // to us to be reaped rather than to an init that may not reap them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    signal(SIGPIPE, SIG_IGN);
    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGHUP, &stop, nullptr);

    CHelper helper;
    std::string why;
    if (!helper.Prepare(&why)) {
        std::fprintf(stderr, "vantix-test-db: %s\n", why.c_str());
        return 1;
    }
    return helper.Run(argv + 2);
}
