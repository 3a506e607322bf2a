// The update run from the press of the button to the result line, on a
// worker thread of its own.

#include <algorithm>
#include <atomic>
#include <ctime>

#include "base/byte_order.h"
#include "base/local_time.h"
#include "base/tick_clock.h"
#include "image/image_crc.h"
#include "protocol/image_shown.h"
#include "protocol/port_bytes.h"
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

bool CUpdateRun::TakePortBytes()
{
    m_portByteCount = ParsePortBytes(m_choices.portText, m_choices.adminMode,
                                     [this](const char* text) { ShowMsg(MessageKind::Error, "%s", text); }, m_portBytes);
    return m_portByteCount != 0;
}

bool CUpdateRun::LoadFirmware()
{
    // Only this load's bytes may be sent; an earlier load's go first.
    m_imageData.reset();
    m_image.loaded = false;
    m_image.fileFailure.clear();
    const SPinnedImage* pinned = m_choices.pinned.get();
    SImageLoad fresh;
    if (pinned && pinned->portByte == m_portBytes[0]) {
        ShowImageLoad(pinned->load, m_output, m_image.size);
    } else {
        pinned = nullptr;  // pinned for another target: this run loads its own
        fresh = LoadImageShown(m_choices.path, m_portBytes[0], m_settings.fwKey, m_output, m_image.size);
    }
    const SImageLoad& load = pinned ? pinned->load : fresh;
    if (load.encrypted) m_image.encrypted = *load.encrypted;
    if (load.startAddr) m_image.startAddr = *load.startAddr;
    if (load.end) m_image.end = *load.end;
    m_image.format = load.format;
    m_image.fileFailure = load.fileFailure;
    if (!load.passed) return false;
    if (pinned) {
        m_imageData = std::shared_ptr<const std::vector<uint8_t>>(m_choices.pinned, &pinned->load.data);
        m_image.crc = pinned->crc;
    } else {
        m_imageData = std::make_shared<const std::vector<uint8_t>>(std::move(fresh.data));
        m_image.crc = ImageCrc(m_imageData->data(), m_imageData->size());
    }
    m_image.loaded = true;
    return true;
}

const std::vector<uint8_t>& CUpdateRun::ImageData() const
{
    static const std::vector<uint8_t> none;
    return m_imageData ? *m_imageData : none;
}

std::shared_ptr<const SPinnedImage> PinImage(const std::string& path, const std::string& portText, bool adminMode,
                                             const FwKey& key, IOperatorOutput& output, std::string* fileFailure,
                                             std::string* refusal)
{
    uint8_t portBytes[kMaxLinkBytes] = {};
    const auto refuse = [&](const char* text) { output.ShowMessage(MessageKind::Error, text); };
    if (ParsePortBytes(portText, adminMode, refuse, portBytes) == 0) return nullptr;
    auto pinned = std::make_shared<SPinnedImage>();
    pinned->portByte = portBytes[0];
    pinned->load = LoadImageFile(path, pinned->portByte, key);
    if (!pinned->load.passed) {
        if (fileFailure) *fileFailure = pinned->load.fileFailure;
        if (refusal) *refusal = pinned->load.Refusal().value_or("");
        uint32_t size = 0;
        ShowImageLoad(pinned->load, output, size);
        return nullptr;
    }
    pinned->crc = ImageCrc(pinned->load.data.data(), pinned->load.data.size());
    return pinned;
}

bool CUpdateRun::RunSteps()
{
    m_startTick = TickCountMs();
    // The PORT text, then the image for the target its first byte names:
    // a refusal of either ends the run before any byte goes out.
    m_stage = RunStage::Loading;
    m_outcome.refused = true;
    if (!TakePortBytes()) return false;
    m_outcome.portByte = m_portBytes[0];
    if (!LoadFirmware()) return false;
    m_outcome.refused = false;
    m_exchange.SetReportContext(m_portBytes[0], m_choices.debugMode, ProgressUnits(m_image.size));

    // The reset that brings the boot loader up, then the link: on a quiet
    // line, so that the link goes out the moment the reset is done.
    m_stage = RunStage::Link;
    m_resetRefused = false;
    m_exchange.DrainAfterOpen(true);
    DriveResetSteps(m_choices.reset.beforeLink, false);
    const SLinkEnd link = m_exchange.Link(m_portBytes, m_portByteCount);
    m_outcome.failure = link.ack;
    m_outcome.linkTimedOut = link.timedOut;
    if (!link.ack.Is(kAckOk)) return false;
    m_outcome.linkedAfterMs = TickCountMs() - m_startTick;
    DriveResetSteps(m_choices.reset.afterLink, true);

    uint8_t payload[8];
    PutLe32(payload, m_image.startAddr);
    PutLe32(payload + 4, m_image.size);
    std::vector<uint8_t> erase = BuildFrame(kCmdErase, payload, sizeof payload);
    m_stage = RunStage::Erase;
    AddLog("Send eras...\r\n");
    // The protocol's rule: 30 reads for each KiB of the image and 30 more,
    // unless the line's boards are known to erase sooner.
    uint32_t eraseReads = 30 * (m_image.size / 1024 + 1);
    if (m_choices.timing.eraseTimeoutMs)
        eraseReads = std::min(eraseReads, m_exchange.ReadAttemptsWithin(m_choices.timing.eraseTimeoutMs));
    SAck erased = m_exchange.SendCmd(erase.data(), erase.size(), eraseReads);
    AddLog("Ack eras %s !\r\n", erased.Is(kAckOk) ? "ok" : "err");
    m_exchange.ReportAck(erased);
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
    SAck stopped = m_exchange.SendCmd(kStopFrame, sizeof kStopFrame, kStopReadAttempts);
    // Only the boot loader's own code 8 ends the update: silence or a
    // stop request leaves the same byte but proves nothing.
    bool stopOk = stopped.Is(kAckNone);
    AddLog("Ack stop %s !\r\n", stopOk ? "ok" : "err");
    m_exchange.ReportAck(stopped);
    m_outcome.failure = stopped;
    if (!stopOk) return false;

    m_endTick = TickCountMs();
    AddLog("Spend time : %d ms\r\n", static_cast<int>(m_endTick - m_startTick));
    return true;
}

void CUpdateRun::Run()
{
    m_outcome = {};
    m_bytesSent = 0;
    m_stage = RunStage::Idle;
    m_exchange.Timing() = m_choices.timing;
    m_exchange.Begin();
    AddLog("\r\n[%02d] : ", ++g_runCounter);
    m_output.AppendLogText(TimeStamp());

    const bool succeeded = RunSteps();
    m_outcome.succeeded = succeeded;
    m_outcome.stopped = !succeeded && m_stopRequested;
    m_outcome.stage = m_stage;
    m_outcome.elapsedMs = succeeded ? m_endTick - m_startTick : TickCountMs() - m_startTick;
    m_outcome.bytesSent = m_bytesSent;
    m_outcome.image = m_image;

    m_running = false;
    m_stage = RunStage::Idle;
    if (m_onRunEnd) m_onRunEnd();
    if (m_com.IsOpen()) m_com.ClosePort();
    AddLog("### %s ! ###\r\n\r\n", succeeded ? "Succeed" : "Fail");
}

void CUpdateRun::Choose(const SRunChoices& choices)
{
    m_choices = choices;
    m_stopRequested = false;
    m_running = true;
}

void CUpdateRun::RunUpdate(const SRunChoices& choices)
{
    Choose(choices);
    Run();
}

uint32_t CUpdateRun::UpdateThreadProc(CUpdateRun* run)
{
    run->Run();
    // Copied first: once the flag is clear the front end may start the next
    // run, which may change the callback.
    const std::function<void()> onExit = run->m_onWorkerExit;
    run->m_workerActive = false;
    if (onExit) onExit();
    return 0;
}

bool CUpdateRun::StartRun(const SRunChoices& choices)
{
    if (m_workerActive) return false;
    if (m_worker.joinable()) m_worker.join();
    Choose(choices);
    m_workerActive = true;
    m_worker = std::thread(UpdateThreadProc, this);
    return true;
}

void CUpdateRun::WaitForRun()
{
    if (m_worker.joinable()) m_worker.join();
}

bool CUpdateRun::BootLoaderAnswers(uint32_t listenMs)
{
    if (m_portByteCount == 0) return false;
    m_exchange.DrainAfterOpen(false);
    const std::vector<SResetStep>& reset = m_choices.reset.beforeLink;
    if (!reset.empty()) DriveResetStepsQuietly(reset);
    const bool answered = m_exchange.LinkAnswered(m_portBytes, m_portByteCount, listenMs);
    if (!reset.empty()) {
        DriveLine(ControlLine::Dtr, false);
        DriveLine(ControlLine::Rts, false);
    }
    return answered;
}

}  // namespace vantix
