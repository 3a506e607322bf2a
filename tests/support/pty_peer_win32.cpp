// The Windows peer: only the serial peer daemon can hold the far end.

#include "support/pty_peer.h"

#include <windows.h>

#include "support/daemon_peer.h"

namespace vantix::test {

std::unique_ptr<IPtyPeer> MakePtyPeer() { return MakeDaemonPeer(); }

bool RunningUnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace vantix::test
