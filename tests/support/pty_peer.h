#pragma once
// IPtyPeer: the other end of the serial line in the channel's tests. The test
// opens DevicePath() with the code under test and plays the device through
// this interface.
//
// Natively the peer is a pseudo-terminal of the test's own (pty_peer_posix.cpp).
// Under Wine a program cannot make one, so the native serial peer daemon
// (wine_serial_peer.cpp) holds the line and the test drives it over a second
// COM port (daemon_peer.cpp); natively the same daemon client is used when the
// daemon runs the tests, which checks the daemon outside Wine as well.
//
// Failures of the peer itself (daemon gone, no pseudo-terminal) throw
// std::runtime_error, which fails the test that met them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "serial/rs_com.h"

namespace vantix::test {

class IPtyPeer {
public:
    virtual ~IPtyPeer() = default;

    // The name CRsCom::OpenPort gets for this line: "/dev/pts/3" natively,
    // "COM20" under Wine.
    virtual std::string DevicePath() const = 0;
    // Sends bytes to the program under test: now, or delayMs from now
    // without waiting for it (a device that answers late).
    virtual void Write(const std::vector<uint8_t>& bytes, int delayMs = 0) = 0;
    // What the program under test wrote: up to `max` bytes, waiting at most
    // timeoutMs, returning as soon as `max` have come.
    virtual std::vector<uint8_t> Read(size_t max, int timeoutMs) = 0;
    // The line settings as the far end sees them.
    virtual SLineSettings Line() = 0;
    // The line goes away as an unplugged adapter does.
    virtual void Vanish() = 0;
    // A fresh line, named by DevicePath() (under Wine: the same COM name).
    virtual void Reset() = 0;
};

// The peer for this test program: the serial peer daemon's line when the
// environment names one (always under Wine), else a pseudo-terminal of our own.
std::unique_ptr<IPtyPeer> MakePtyPeer();

// True when this Windows program runs under Wine.
bool RunningUnderWine();

}  // namespace vantix::test
