// The native peer: a pseudo-terminal of the test's own.

#include "support/pty_peer.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "support/daemon_peer.h"
#include "support/peer_protocol.h"
#include "support/pty_master.h"

namespace vantix::test {

namespace {

// Late writes run on threads that use this object and its master, so those threads must be joined
// before either goes away or the master is swapped.
class CLocalPtyPeer : public IPtyPeer {
public:
    CLocalPtyPeer() : m_master(std::make_unique<CPtyMaster>()) {}
    // Destroying a std::thread that is still joinable ends the program, so pending late writes are
    // waited for here, each for the rest of its delay.
    ~CLocalPtyPeer() override { JoinLateWrites(); }

    std::string DevicePath() const override { return m_master->SlavePath(); }

    void Write(const std::vector<uint8_t>& bytes, int delayMs) override
    {
        if (delayMs <= 0) {
            std::lock_guard<std::mutex> hold(m_lock);
            if (!m_master->Write(bytes)) throw std::runtime_error("pty peer: write failed");
            return;
        }
        // The thread gets its own copy of the bytes, since the caller's vector may be gone by the
        // time the delay is over.
        m_lateWrites.emplace_back([this, bytes, delayMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            std::lock_guard<std::mutex> hold(m_lock);
            // The result is not turned into an exception as above: one leaving a thread's function
            // would end the whole program.
            m_master->Write(bytes);
        });
    }

    std::vector<uint8_t> Read(size_t max, int timeoutMs) override { return m_master->Read(max, timeoutMs); }

    SLineSettings Line() override
    {
        SLineSettings line;
        if (!m_master->Line(line)) throw std::runtime_error("pty peer: cannot read the line settings");
        return line;
    }

    void Vanish() override
    {
        // Writes still pending go out first, so a write due in 500 ms holds the hang-up back for
        // about that long.
        JoinLateWrites();
        m_master->Close();
    }

    void Reset() override
    {
        JoinLateWrites();
        // The new master is made before the old one is destroyed, so DevicePath() has to be asked
        // again afterwards.
        m_master = std::make_unique<CPtyMaster>();
    }

private:
    void JoinLateWrites()
    {
        for (std::thread& t : m_lateWrites) t.join();
        m_lateWrites.clear();
    }

    std::unique_ptr<CPtyMaster> m_master;
    std::mutex m_lock;  // a late write against a write of the test thread
    std::vector<std::thread> m_lateWrites;
};

}  // namespace

std::unique_ptr<IPtyPeer> MakePtyPeer()
{
    if (std::getenv(kEnvPeerControlPort)) return MakeDaemonPeer();
    return std::make_unique<CLocalPtyPeer>();
}

bool RunningUnderWine() { return false; }

}  // namespace vantix::test
