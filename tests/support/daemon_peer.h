#pragma once
// The peer played by the serial peer daemon (wine_serial_peer.cpp), driven
// over its control port. The daemon names its ports in the environment.

#include <memory>

#include "support/pty_peer.h"

namespace vantix::test {

// A peer with a fresh data line. Throws std::runtime_error when this program
// does not run under the daemon.
std::unique_ptr<IPtyPeer> MakeDaemonPeer();

// Sends one command to the daemon and returns the answer's text after "OK";
// an "ERR" answer throws. commandMs: how long the command itself may take.
std::string AskDaemon(const std::string& command, int commandMs = 0);
// The daemon's data port ("COM20").
std::string DaemonDataPort();
// True when the serial peer daemon runs this program.
bool RunsUnderDaemon();

}  // namespace vantix::test

// Skips the calling test unless the serial peer daemon runs this program.
#define VANTIX_SKIP_WITHOUT_DAEMON()             \
    if (!::vantix::test::RunsUnderDaemon())      \
    GTEST_SKIP() << "run under wine-serial-peer (scripts/with-wine-serial-peer), which serves the port"
