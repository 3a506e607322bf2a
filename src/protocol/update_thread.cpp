// The update run from the press of the button to the result line, on a
// worker thread of its own.

#include <atomic>
#include <ctime>

#include "base/local_time.h"
#include "base/byte_order.h"
#include "base/tick_clock.h"
#include "protocol/update_run.h"

namespace vantix {

namespace {

// Counts the runs of this process; never reset.
std::atomic<int> g_runCounter{0};

constexpr uint32_t kStopReadAttempts = 100;
constexpr uint8_t kStopFrame[] = {kCmdStop, 0xFA, 0x01, 0xFF};

std::string TimeStamp()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!LocalTime(now, local)) return {};
    char text[128];
    size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S\r\n", &local);
    return std::string(text, length);
}

}  // namespace

const char* RunStageName(RunStage stage)
{
    switch (stage) {
    case RunStage::Idle: return "idle";
    case RunStage::Loading: return "image check";
    case RunStage::Link: return "link";
    case RunStage::Erase: return "erase";
    case RunStage::Data: return "data";
    case RunStage::Stop: return "stop";
    }
    return "";
}

bool CUpdateRun::RunSteps()
{
    m_startTick = TickCountMs();
    SAck link = LinkDevice();
    m_outcome.failure = link;
    if (!link.Is(kAckOk)) return false;
    DriveResetSteps(m_reset.afterLink, true);

    uint8_t payload[8];
    PutLe32(payload, m_imageAddr);
    PutLe32(payload + 4, m_imageSize);
    std::vector<uint8_t> erase = BuildFrame(kCmdErase, payload, sizeof payload);
    m_stage = RunStage::Erase;
    AddLog("Send eras...\r\n");
    SAck erased = SendCmd(erase.data(), erase.size(), 30 * (m_imageSize / 1024 + 1));
    AddLog("Ack eras %s !\r\n", erased.Is(kAckOk) ? "ok" : "err");
    ReportAck(erased);
    m_outcome.failure = erased;
    if (!erased.Is(kAckOk)) return false;

    m_stage = RunStage::Data;
    const SAck data = SendImageData();
    m_outcome.failure = data;
    if (!data.Is(kAckOk)) {
        m_outcome.failedPacket = static_cast<uint32_t>(m_bytesSent / kMaxDataPayload) + 1;
        return false;
    }

    m_stage = RunStage::Stop;
    AddLog("Send stop...\r\n");
    SAck stopped = SendCmd(kStopFrame, sizeof kStopFrame, kStopReadAttempts);
    // Only the boot loader's own code 8 ends the update: silence or a
    // stop request leaves the same byte but proves nothing.
    bool stopOk = stopped.Is(kAckNone);
    AddLog("Ack stop %s !\r\n", stopOk ? "ok" : "err");
    ReportAck(stopped);
    m_outcome.failure = stopped;
    if (!stopOk) return false;

    m_endTick = TickCountMs();
    AddLog("Spend time : %d ms\r\n", static_cast<int>(m_endTick - m_startTick));
    return true;
}

void CUpdateRun::RunUpdate()
{
    m_outcome = {};
    m_bytesSent = 0;
    m_stage = RunStage::Idle;
    AddLog("\r\n[%02d] : ", ++g_runCounter);
    AppendLogText(TimeStamp());

    const bool succeeded = RunSteps();
    m_outcome.succeeded = succeeded;
    m_outcome.refused = m_refused;
    m_outcome.linkTimedOut = m_linkTimedOut;
    m_outcome.stopped = !succeeded && m_stopRequested;
    m_outcome.stage = m_stage;
    m_outcome.elapsedMs = succeeded ? m_endTick - m_startTick : TickCountMs() - m_startTick;
    m_outcome.bytesSent = m_bytesSent;

    m_running = false;
    m_stage = RunStage::Idle;
    if (m_onRunEnd) m_onRunEnd();
    if (m_com.IsOpen()) m_com.ClosePort();
    AddLog("### %s ! ###\r\n\r\n", succeeded ? "Succeed" : "Fail");
}

uint32_t CUpdateRun::UpdateThreadProc(CUpdateRun* run)
{
    run->RunUpdate();
    // Copied first: once the flag is clear the front end may start the next
    // run, which may change the callback.
    const std::function<void()> onExit = run->m_onWorkerExit;
    run->m_workerActive = false;
    if (onExit) onExit();
    return 0;
}

bool CUpdateRun::StartRun()
{
    if (m_workerActive) return false;
    if (m_worker.joinable()) m_worker.join();
    m_stopRequested = false;
    m_running = true;
    m_workerActive = true;
    m_worker = std::thread(UpdateThreadProc, this);
    return true;
}

bool CUpdateRun::StartRun(const SRunChoices& choices)
{
    if (m_workerActive) return false;
    m_strPort = choices.portText;
    m_strPath = choices.path;
    m_adminMode = choices.adminMode;
    m_debugMode = choices.debugMode;
    m_reset = choices.reset;
    return StartRun();
}

void CUpdateRun::WaitForRun()
{
    if (m_worker.joinable()) m_worker.join();
}

}  // namespace vantix
