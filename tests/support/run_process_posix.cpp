#include "support/run_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "support/temp_dir.h"

namespace vantix::test {

SProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& env)
{
    // Files rather than pipes: nothing to drain while the child runs.
    CTempDir dir;
    const std::string outPath = dir.PathOf("stdout");
    const std::string errPath = dir.PathOf("stderr");

    // argv holds pointers into these strings, so the vector must not change once the pointers are
    // taken.
    std::vector<std::string> argv0 = {program};
    argv0.insert(argv0.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv0) argv.push_back(a.data());
    argv.push_back(nullptr);

    SProcessResult result;
    const pid_t pid = fork();
    if (pid < 0) return result;
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // _exit rather than exit, so the child does not run the parent's exit handlers or flush
        // its copied stdio buffers. The parent sees this as exit code 127.
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
        // Set after the fork, so the parent's own environment stays as it was.
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    // A signal may interrupt the wait while the child still runs; only other errors give up.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return result;
    // A child ended by a signal leaves exitCode at -1, but what it printed until then is still
    // collected.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    const auto out = ReadFileBytes(outPath);
    const auto err = ReadFileBytes(errPath);
    result.out.assign(out.begin(), out.end());
    result.err.assign(err.begin(), err.end());
    return result;
}

CChildProcess::~CChildProcess() { Kill(); }

bool CChildProcess::Start(const std::string& program, const std::vector<std::string>& args)
{
    return Start(program, args, "/dev/null", "/dev/null");
}

bool CChildProcess::Start(const std::string& program, const std::vector<std::string>& args, const std::string& outPath,
                          const std::string& errPath)
{
    Kill();
    std::vector<std::string> argv0 = {program};
    argv0.insert(argv0.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv0) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    m_process = pid;
    m_ended = false;
    m_exitCode = -1;
    return true;
}

bool CChildProcess::Ended()
{
    if (m_process && !m_ended) {
        int status = 0;
        m_ended = waitpid(static_cast<pid_t>(m_process), &status, WNOHANG) == static_cast<pid_t>(m_process);
        if (m_ended && WIFEXITED(status)) m_exitCode = WEXITSTATUS(status);
    }
    return m_ended;
}

void CChildProcess::Kill()
{
    if (!m_process) return;
    const auto pid = static_cast<pid_t>(m_process);
    // A reaped pid may already belong to another process, so it gets no signal.
    if (!m_ended) {
        kill(pid, SIGKILL);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    m_process = 0;
    m_ended = false;
}

std::string ThisProgramPath()
{
    char path[PATH_MAX];
    // readlink adds no terminator, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

}  // namespace vantix::test
