#pragma once
// CSimLine: the device's end of a serial line, the OS side of CSimDevice.
// POSIX only (sim_line_posix.cpp): a pseudo-terminal the device makes, or a
// serial device it opens.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vantix {

class CSimLine {
public:
    using Clock = std::chrono::steady_clock;

    // A fresh pseudo-terminal; Path() names the slave a host opens.
    static std::unique_ptr<CSimLine> OpenPty(std::string* error);
    // An existing serial device (or the slave of a pseudo-terminal made elsewhere).
    static std::unique_ptr<CSimLine> OpenDevice(const std::string& path, std::string* error);
    ~CSimLine();
    CSimLine(const CSimLine&) = delete;
    CSimLine& operator=(const CSimLine&) = delete;

    const std::string& Path() const { return m_path; }

    enum class Wait { Readable, Timeout, Woken, Gone };
    // Until input is there, the deadline passes or Wake() is called.
    Wait WaitReadable(Clock::time_point deadline);
    // What has arrived, at most max bytes: the count, 0 for nothing, -1 once the line is gone.
    long Read(uint8_t* bytes, size_t max);
    // All bytes, giving up after timeoutMs (0: only what fits at once).
    bool Write(const uint8_t* bytes, size_t count, int timeoutMs);
    // Sleeps until the deadline, to a fraction of a millisecond; false when woken first.
    bool SleepUntil(Clock::time_point deadline);
    // Until the host has read what the device wrote, or the deadline passes;
    // true when it has. A pseudo-terminal drops what its slave has not read
    // when the line closes, so a device that ends waits here first. On a
    // serial device, true at once: its driver sends what it was given.
    bool WaitUntilRead(Clock::time_point deadline);
    // Takes the line away: a host on it sees its reads and writes fail.
    void Close();
    bool IsClosed() const { return m_fd < 0; }
    // From any thread: every wait and sleep ends from now on.
    void Wake();

private:
    CSimLine() = default;
    bool MakeWakePipe(std::string* error);

    int m_fd = -1;
    // A pseudo-terminal's slave held open by the device itself, so that a
    // host that closes its port between runs does not hang the line up.
    int m_heldSlaveFd = -1;
    int m_wake[2] = {-1, -1};
    std::string m_path;
};

}  // namespace vantix
