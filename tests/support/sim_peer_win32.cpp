// The Windows simulated device: only the serial peer daemon can run one.

#include "support/sim_peer.h"

namespace vantix::test {

std::unique_ptr<ISimPeer> MakeSimPeer() { return MakeDaemonSimPeer(); }

// Wine shows the Unix root as drive Z:.
std::string DaemonFilePath(const std::string& unixPath) { return "Z:" + unixPath; }

}  // namespace vantix::test
