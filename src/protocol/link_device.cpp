// The link handshake: the target-port bytes are acknowledged one hop at a
// time, from the last to the first, each link packet behind the preamble.

#include "base/tick_clock.h"
#include "protocol/update_run.h"

namespace vantix {

namespace {
constexpr int kMaxCheckErrors = 5;
// Links begun afresh because more answers came than link packets went out;
// one more such link fails the run, as its answers cannot be trusted.
constexpr int kMaxStrayRelinks = 3;
}

SAck CUpdateRun::LinkDevice()
{
    SAck ack;  // 8, nothing received
    m_refused = false;
    m_linkTimedOut = false;
    m_stage = RunStage::Loading;

    // First the PORT text becomes the target-port bytes; a refused text ends the run.
    uint8_t bytes[kMaxLinkBytes] = {};
    const size_t allBytes = ParsePortBytes(m_strPort, bytes);
    size_t count = allBytes;
    if (count == 0) {
        m_refused = true;
        return ack;
    }
    // Then the image is loaded and checked for the target the first byte
    // names, before any byte goes out; a refused image ends the run.
    m_portByte = bytes[0];
    if (!LoadFirmware(m_portByte)) {
        m_refused = true;
        return ack;
    }

    // Only now the link itself, after the reset that brings the boot loader up.
    m_stage = RunStage::Link;
    m_resetRefused = false;
    DriveResetSteps(m_reset.beforeLink, false);
    const uint32_t linkStartMs = TickCountMs();
    auto timedOut = [&] {
        return m_timing.linkTimeoutMs != 0 && TickCountMs() - linkStartMs >= m_timing.linkTimeoutMs;
    };

    SLineSettings line;
    m_lineBaud = m_com.QueryLineSettings(line) && line.baud > 0 ? static_cast<uint32_t>(line.baud) : 0;
    // The port was opened for this run, yet an earlier session's answer may
    // still be on its way (a run killed a moment ago): the link's end listens for it.
    m_inFlight = {};
    SetReadConstant(m_timing.linkReadConstantMs);
    int checkErrors = 0;
    int strayRelinks = 0;
    bool resent = false;  // some link packet of this link went out more than once
    bool announce = true;
    std::vector<uint8_t> frame;
    for (;;) {
        if (announce) {
            AddLog("Send link %02X...", bytes[count - 1]);
            frame = BuildFrame(kCmdLink, bytes, count);
            announce = false;
            // A hop sent more than once may still have answers on their way.
            resent = resent || m_inFlight.writes > 1;
            LetLateAnswersLand();
        }
        if (!m_running) {
            AddLog("Stop link !\r\n");
            if (ack.source != AckSource::Device || ack.code != kAckOk) ack.source = AckSource::Stopped;
            break;
        }
        if (timedOut()) {
            AddLog("Link time-out !\r\n");
            m_linkTimedOut = true;
            ack = {kAckNone, AckSource::NoAnswer};
            break;
        }
        WriteFrame(frame.data(), frame.size(), true);
        if (PortGone()) {
            // Resending to an unplugged adapter would go on until the operator
            // noticed; the port is gone, so the link is over.
            AddLog("write COM fail !\r\n");
            ack.source = AckSource::PortLost;
            break;
        }

        // Wait: damaged bytes keep the link reading without a resend, so the
        // stop request is looked at here too, or a stream of noise would hold
        // the link for ever.
        bool resend = false, done = false;
        while (!resend && !done) {
            if (!m_running || timedOut()) break;
            uint8_t byte = 0;
            ReadResult result = ReadAck(byte);
            if (result != ReadResult::Byte) {
                resend = true;
            } else if (!IsAckByte(byte)) {
                ack = {byte, AckSource::Damaged};
            } else {
                ack = {AckCode(byte), AckSource::Device};
                const bool hopLinked = ack.code == kAckOk;
                if (hopLinked) AddLog("Ack link ok !\r\n");
                if (hopLinked && --count > 0) {
                    announce = resend = true;
                } else if (ack.code == kAckCheckError && ++checkErrors < kMaxCheckErrors) {
                    AddLog(".");
                    resend = true;
                } else if (!LinkAnswersInStep(resent || m_inFlight.writes > 1)) {
                    // The answer that ends the link, success or failure, was one an
                    // earlier session left on the line (a run killed a moment ago):
                    // every later answer would be one packet off.
                    if (++strayRelinks > kMaxStrayRelinks) {
                        AddLog("Ack link err !\r\n");
                        ack.source = AckSource::OutOfStep;
                        done = true;
                    } else {
                        // Once whatever that session still had on its way has come, link afresh.
                        AddLog("Stray answer, link again !\r\n");
                        ListenForQuiet(m_inFlight.lastWriteMs + m_inFlight.horizonMs,
                                       m_inFlight.lastWriteMs + 2 * m_inFlight.horizonMs);
                        m_inFlight = {};
                        count = allBytes;
                        checkErrors = 0;
                        resent = false;
                        announce = resend = true;
                    }
                } else if (hopLinked) {
                    done = true;
                } else {
                    AddLog("Ack link err !\r\n");
                    ReportAck(ack);
                    done = true;
                }
            }
        }
        if (done) break;
    }
    SetReadConstant(m_timing.readConstantMs);
    return ack;
}

bool CUpdateRun::BootLoaderAnswers(uint32_t listenMs)
{
    uint8_t bytes[kMaxLinkBytes] = {};
    const size_t count = ParsePortBytes(m_strPort, bytes);
    if (count == 0 || PortGone()) return false;
    const std::vector<uint8_t> frame = BuildFrame(kCmdLink, bytes, count);
    const bool reset = !m_reset.beforeLink.empty();
    if (reset) DriveResetStepsQuietly(m_reset.beforeLink);
    m_inFlight = {};
    SetReadConstant(listenMs);
    WriteFrame(frame.data(), frame.size(), true);
    bool answered = false;
    const uint32_t startMs = TickCountMs();
    while (!answered && TickCountMs() - startMs < listenMs) {
        uint8_t byte = 0;
        const ReadResult result = m_com.ReadByte(byte);
        if (result == ReadResult::Failed && PortGone()) break;
        answered = result == ReadResult::Byte && IsAckByte(byte);
    }
    m_com.PurgeReceive();
    m_inFlight = {};
    SetReadConstant(m_timing.readConstantMs);
    if (reset) {
        DriveLine(ControlLine::Dtr, false);
        DriveLine(ControlLine::Rts, false);
    }
    return answered;
}

}  // namespace vantix
