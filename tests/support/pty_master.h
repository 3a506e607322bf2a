#pragma once
// CPtyMaster: the master side of a pseudo-terminal pair, the far end of a
// serial line in the tests. The program under test opens the slave as its
// port; whatever it writes comes out here, and what is written here reaches it.
// POSIX only (pty_master_posix.cpp): the in-process peer and the serial peer
// daemon use it.

#include <cstdint>
#include <string>
#include <vector>

#include "serial/rs_com.h"

namespace vantix::test {

class CPtyMaster {
public:
    // A fresh pair, both sides raw. Throws std::runtime_error when the system
    // gives no pseudo-terminal.
    CPtyMaster();
    ~CPtyMaster();
    CPtyMaster(const CPtyMaster&) = delete;
    CPtyMaster& operator=(const CPtyMaster&) = delete;

    // The slave's device, such as /dev/pts/3.
    const std::string& SlavePath() const { return m_slavePath; }
    int Fd() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }

    // Sends all bytes to the slave's user; false once closed or on failure.
    bool Write(const std::vector<uint8_t>& bytes);
    // What the slave's user wrote: up to `max` bytes, waiting at most
    // timeoutMs in all, returning as soon as `max` have come. Returns early
    // when no one holds the slave open any more.
    std::vector<uint8_t> Read(size_t max, int timeoutMs);
    // The line settings the slave's user gave the line (a master reads and
    // writes the slave's terminal settings). False once closed.
    bool Line(SLineSettings& line) const;
    // Closes the master: the slave's user sees the line hang up.
    void Close();

private:
    int m_fd = -1;
    std::string m_slavePath;
};

}  // namespace vantix::test
