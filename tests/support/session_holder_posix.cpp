#include "support/session_holder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vantix::test {

namespace {
[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }
}  // namespace

CSessionHolder::CSessionHolder(const std::string& slavePath)
{
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) Fail("pipe2");
    m_pid = ::fork();
    if (m_pid < 0) Fail("fork");
    if (m_pid == 0) {
        // Nothing of the parent's may stay open here: a copy of a master
        // would keep its line from hanging up, a copy of the lock its pair taken.
        const int devNull = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd) ::dup2(devNull, fd);
        ::dup2(ready[1], 3);
        ::close_range(4, ~0U, 0);
        ::signal(SIGHUP, SIG_DFL);
        ::signal(SIGINT, SIG_IGN);  // a Ctrl+C at the terminal is for the parent
        ::signal(SIGTERM, SIG_DFL);
        const int fd = ::setsid() < 0 ? -1 : ::open(slavePath.c_str(), O_RDWR);
        const int error = fd >= 0 ? 0 : errno;
        if (::write(3, &error, sizeof error) != sizeof error || error) ::_exit(1);
        ::close(3);
        ::close(fd);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    int error = EPIPE;
    ssize_t n;
    while ((n = ::read(ready[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (n != sizeof error) error = EPIPE;
    ::close(ready[0]);
    if (error) {
        Stop();
        errno = error;
        Fail("cannot give " + slavePath + " a session");
    }
}

void CSessionHolder::Stop()
{
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
}

}  // namespace vantix::test
