/*
 * Runs a program with its standard output and error on two pipes, reading both in one poll loop
 * until each has reached its end, and only then collects the exit status. Reading them side by
 * side matters: a child blocked on one full pipe would never finish the other. SiblingProgram
 * builds the path to pass in from the test program's own location.
 */
#include "support/run_program.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <stdexcept>

namespace vantix::test {

SProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args)
{
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0) throw std::runtime_error("pipe failed");
    if (pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
    std::vector<char*> argv;
    // execv takes non-const pointers but does not change the strings.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        close(outPipe[0]);
        close(outPipe[1]);
        close(errPipe[0]);
        close(errPipe[1]);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // As long as the parent held a write end, the pipes would never report their end and the loop
    // below would not stop.
    close(outPipe[1]);
    close(errPipe[1]);

    SProgramResult result;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            // Any event counts, not just POLLIN: a closed pipe may report only a hang-up, and the
            // read then returns 0.
            if (fds[i].fd < 0 || !fds[i].revents) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                // poll skips negative descriptors, so the finished pipe no longer wakes the loop.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string SiblingProgram(const std::string& name)
{
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) throw std::runtime_error("cannot find the test program's own path");
    std::string path(self, static_cast<size_t>(n));
    // The slash is kept: "/b/tests" and "vantix" give "/b/vantix".
    return path.substr(0, path.rfind('/') + 1) + name;
}

}  // namespace vantix::test
