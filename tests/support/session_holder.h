#pragma once
// Wine's server opens the tty behind a COM port without O_NOCTTY, and being a
// session leader without a terminal it adopts the first one as its
// controlling terminal; it then gets SIGHUP whenever that line hangs up, and
// dumps its object table into the test's output. A tty that already is the
// controlling terminal of another session cannot be adopted, so each of ours
// gets a sleeping session leader of its own. The hang-up that ends the line
// ends it too.

#include <string>
#include <sys/types.h>

namespace vantix::test {

class CSessionHolder {
public:
    // Throws std::runtime_error when the line cannot be given a session.
    explicit CSessionHolder(const std::string& slavePath);
    ~CSessionHolder() { Stop(); }
    CSessionHolder(const CSessionHolder&) = delete;
    CSessionHolder& operator=(const CSessionHolder&) = delete;

private:
    void Stop();

    pid_t m_pid = -1;
};

}  // namespace vantix::test
