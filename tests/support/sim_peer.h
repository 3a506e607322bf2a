#pragma once
// ISimPeer: a simulated boot loader at the far end of a serial line, for
// tests that drive the host side of the protocol through CRsCom.
//
// Natively the device runs in this process (CSimDevice on a pseudo-terminal).
// Under Wine, and natively whenever the serial peer daemon runs the test, the
// daemon runs it on its data line (its SIM and SIMREPORT commands).
//
// Failures of the peer itself (daemon gone) throw std::runtime_error.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/sim_engine.h"

namespace vantix::test {

class ISimPeer {
public:
    virtual ~ISimPeer() = default;

    // Starts a fresh device with the default key and preamble. faults is a
    // fault list such as "3:silent,5+:delay=20" ("" or "-": none);
    // baudTiming as SSimOptions::baudTiming. False, and why in error, when
    // the faults are malformed or the device cannot start. checkVectorTable
    // and flashHeld as in SSimOptions.
    virtual bool Start(const std::string& faults, uint32_t baudTiming, std::string* error,
                       bool checkVectorTable = false, const std::vector<SSimHeld>& flashHeld = {}) = 0;
    // The name CRsCom::OpenPort gets for the device's line.
    virtual std::string PortName() const = 0;
    // The device's report once `stops` stop packets have been answered, or
    // after waitMs, whichever comes first; with the image, the transcript and
    // the flash window.
    virtual SSimReport Report(uint32_t stops, int waitMs) = 0;
};

std::unique_ptr<ISimPeer> MakeSimPeer();
// `count` devices, each on a line of its own: the daemon's lines when it runs
// this program, else devices of this process.
std::vector<std::unique_ptr<ISimPeer>> MakeSimPeers(size_t count);

// The daemon's device (used by MakeSimPeer; throws when there is no daemon):
// on its data port, or on one of the further lines DaemonLines made.
std::unique_ptr<ISimPeer> MakeDaemonSimPeer(size_t line = 0);
// The daemon serves `count` data lines in all, the data port first; their
// COM names, in the order MakeDaemonSimPeer numbers them.
std::vector<std::string> DaemonLines(size_t count);
// A path in the daemon's file system as this program opens it ("Z:" + path under Wine).
std::string DaemonFilePath(const std::string& unixPath);

}  // namespace vantix::test
