// The packet exchange: the link handshake, one frame out and one
// acknowledgement byte back in up to three tries, the answers kept in step
// with their packets, and the operator's report of a failing code.

#include "protocol/packet_exchange.h"

#include <algorithm>
#include <utility>

#include "base/target_kind.h"
#include "base/tick_clock.h"

namespace vantix {

namespace {

constexpr SConsoleTrace kReadFailTrace{"读串口失败1!", "reading the serial port failed"};

constexpr int kMaxCheckErrors = 5;
// A device that answers a link packet within this long of its wire time was
// listening for it (the time covers a USB adapter's latency timer); one that
// answers later may have been busy with an earlier session's frames.
constexpr uint32_t kPromptLinkAnswerMs = 30;
// Links begun afresh because more answers came than link packets went out;
// one more such link fails the run, as its answers cannot be trusted.
constexpr int kMaxStrayRelinks = 3;

const char* TypeText(uint8_t code)
{
    switch (code) {
    case 1: return "tag ;";
    case 2: return "crc ;";
    case 3: return "len ;";
    case 4: return "val ;";
    case 5: return "port ;";
    case 6:
    case 7: return "unknown ack;";
    default: return "";
    }
}

const char* McuText(uint8_t code)
{
    switch (code) {
    case 9: return "bin start ;";
    case 10: return "mcu code ;";
    case 11: return "app start ;";
    case 12: return "file size ;";
    case 13: return "eras ;";
    case 14: return "program ;";
    case 15: return "write add ;";
    default: return "";
    }
}

const char* TargetText(uint8_t portByte, uint8_t code)
{
    switch (TargetKindOf(portByte)) {
    case TargetKind::Mcu: return McuText(code);
    case TargetKind::Cpld: return "port cpld ;";
    case TargetKind::Debug: return "port debug ;";
    case TargetKind::Eeprom: return "port eep ;";
    case TargetKind::Flash: return "port flash ;";
    case TargetKind::Unknown: break;
    }
    return "port unknown ;";
}

const char* CodeWords(uint8_t code)
{
    switch (code) {
    case 1: return "a packet with a wrong tag";
    case 2: return "a check (CRC) error";
    case 3: return "a wrong length";
    case 4: return "a wrong value";
    case 5: return "a target port it does not have";
    case 6:
    case 7: return "an answer it does not know";
    default: return nullptr;
    }
}

const char* McuCodeWords(uint8_t code)
{
    switch (code) {
    case 9: return "a wrong image start";
    case 10: return "wrong MCU code";
    case 11: return "a wrong application start";
    case 12: return "a wrong file size";
    case 13: return "the erase failed";
    case 14: return "programming the flash failed";
    case 15: return "a wrong write address";
    default: return nullptr;
    }
}

}  // namespace

std::string AckCodeMeaning(uint8_t code, uint8_t portByte)
{
    if (const char* words = CodeWords(code)) return words;
    switch (TargetKindOf(portByte)) {
    case TargetKind::Mcu:
        if (const char* words = McuCodeWords(code)) return words;
        return "an error of the MCU target";
    case TargetKind::Cpld: return "an error of the CPLD target";
    case TargetKind::Debug: return "an error of the debug port";
    case TargetKind::Eeprom: return "an error of the EEPROM target";
    case TargetKind::Flash: return "an error of the flash target";
    case TargetKind::Unknown: break;
    }
    return "an error of an unknown target";
}

CPacketExchange::CPacketExchange(CRsCom& com, IOperatorOutput& output, const SSettings& settings,
                                 const std::atomic<bool>& running)
    : m_com(com), m_output(output), m_settings(settings), m_running(running)
{
}

void CPacketExchange::Begin()
{
    SLineSettings line;
    m_lineBaud = m_com.QueryLineSettings(line) && line.baud > 0 ? static_cast<uint32_t>(line.baud) : 0;
    // The port was opened for this run, yet an earlier session's answer may
    // still be on its way (a run killed a moment ago): the link's end listens for it.
    m_inFlight = {};
    std::lock_guard<std::mutex> hold(m_waitLock);
    m_awaited = {};
}

void CPacketExchange::SetReportContext(uint8_t portByte, bool debugMode, uint32_t progressUnits)
{
    m_portByte = portByte;
    m_debugMode = debugMode;
    m_progressUnits = progressUnits;
}

ReadResult CPacketExchange::ReadAck(uint8_t& byte, bool dropWhatFollows)
{
    ReadResult result = m_com.ReadByte(byte);
    // Whatever came behind the first byte is not an answer to this packet.
    // After a read that timed out nothing came: a purge then could only
    // throw away an answer landing just after the time-out, and the packet
    // would go out again though the device has it.
    if (dropWhatFollows && result != ReadResult::Timeout) m_com.PurgeReceive();
    if (result == ReadResult::Failed) m_output.ConsoleTrace(kReadFailTrace);
    if (result == ReadResult::Byte && IsAckByte(byte)) ++m_inFlight.answers;
    return result;
}

uint32_t CPacketExchange::WriteFrame(const uint8_t* frame, size_t frameLength, bool withPreamble)
{
    // Anything here now answers an earlier try, never the frame about to go out.
    m_com.PurgeReceive();
    if (withPreamble) {
        const LinkPreamble& preamble = m_settings.linkPreamble;
        m_com.WritePort(preamble.data(), static_cast<uint32_t>(preamble.size()));
    }
    const uint32_t written = m_com.WritePort(frame, static_cast<uint32_t>(frameLength));

    SCommTimeouts timeouts;
    const uint32_t readWaitMs = m_com.GetTimeouts(timeouts)
                                    ? timeouts.readTotalMultiplierMs + timeouts.readTotalConstantMs
                                    : m_timing.readConstantMs;
    // The frame and its answer on the wire: long at low baud rates, where a
    // write returns before the frame has left.
    const uint32_t wireMs = WireMs(frameLength + 1 + (withPreamble ? m_settings.linkPreamble.size() : 0));
    ++m_inFlight.writes;
    m_inFlight.lastWriteMs = TickCountMs();
    m_inFlight.wireMs = wireMs;
    m_inFlight.windowMs = readWaitMs + wireMs;
    m_inFlight.horizonMs = m_inFlight.windowMs + m_timing.lateAnswerGraceMs;
    return written;
}

uint32_t CPacketExchange::WireMs(size_t bytes) const
{
    return m_lineBaud ? static_cast<uint32_t>((bytes * 11 * 1000 + m_lineBaud - 1) / m_lineBaud) : 0;
}

void CPacketExchange::DrainAfterOpen(bool stoppable)
{
    const uint32_t opened = m_com.OpenCount();
    if (opened == m_drainedOpen || PortGone()) return;
    m_drainedOpen = opened;
    SCommTimeouts stage;
    if (!m_com.GetTimeouts(stage)) return;
    // The earlier session's last frame may still be on its way to the device
    // (a data packet, the longest), and the device answers it within a read time-out.
    const uint32_t quietMs =
        stage.readTotalMultiplierMs + m_timing.linkReadConstantMs + WireMs(kFrameHeader + kMaxDataPayload + 1);
    // A line that never goes quiet (noise) is linked on all the same, once a
    // late answer would have come.
    const uint32_t startMs = TickCountMs();
    const uint32_t lastMs = startMs + quietMs + m_timing.lateAnswerGraceMs;
    uint32_t quietSinceMs = startMs;
    while (!stoppable || m_running) {
        uint32_t endMs = quietSinceMs + quietMs;
        if (static_cast<int32_t>(endMs - lastMs) > 0) endMs = lastMs;
        const auto leftMs = static_cast<int32_t>(endMs - TickCountMs());
        if (leftMs <= 0) break;
        const ReadResult result = ListenOnce(&stage, static_cast<uint32_t>(leftMs));
        if (result == ReadResult::Failed) break;
        if (result == ReadResult::Byte) quietSinceMs = TickCountMs();
    }
    m_com.SetTimeouts(stage);
    // Nothing of this run's is on its way yet: what came was the earlier session's.
    m_inFlight = {};
    m_lineJustDrained = true;
}

ReadResult CPacketExchange::ListenOnce(const SCommTimeouts* stage, uint32_t waitMs)
{
    if (stage) {
        SCommTimeouts shorter = *stage;
        shorter.readTotalConstantMs = std::min(stage->readTotalConstantMs, waitMs);
        m_com.SetTimeouts(shorter);
    }
    uint8_t byte = 0;
    const ReadResult result = m_com.ReadByte(byte);
    if (result == ReadResult::Byte && IsAckByte(byte)) ++m_inFlight.answers;
    return result;
}

void CPacketExchange::LetLateAnswersLand()
{
    if (m_inFlight.Outstanding() && !PortGone()) {
        SCommTimeouts stage;
        const bool haveTimeouts = m_com.GetTimeouts(stage);
        const uint32_t deadline = m_inFlight.lastWriteMs + m_inFlight.horizonMs;
        while (m_inFlight.Outstanding() && m_running) {
            const auto leftMs = static_cast<int32_t>(deadline - TickCountMs());
            if (leftMs <= 0) break;
            // Without a purge: every byte counts towards the answers awaited.
            if (ListenOnce(haveTimeouts ? &stage : nullptr, static_cast<uint32_t>(leftMs)) == ReadResult::Failed) break;
        }
        if (haveTimeouts) m_com.SetTimeouts(stage);
    }
    m_inFlight = {};
}

void CPacketExchange::ListenForQuiet(uint32_t notBeforeMs, uint32_t notAfterMs)
{
    if (PortGone()) return;
    SCommTimeouts stage;
    const bool haveTimeouts = m_com.GetTimeouts(stage);
    uint32_t quietSinceMs = TickCountMs();
    while (m_running) {
        const uint32_t nowMs = TickCountMs();
        // The later of notBeforeMs and the end of the quiet window, but never past notAfterMs.
        uint32_t endMs = quietSinceMs + m_inFlight.windowMs;
        if (static_cast<int32_t>(notBeforeMs - endMs) > 0) endMs = notBeforeMs;
        if (static_cast<int32_t>(endMs - notAfterMs) > 0) endMs = notAfterMs;
        const auto leftMs = static_cast<int32_t>(endMs - nowMs);
        if (leftMs <= 0) break;
        const ReadResult result = ListenOnce(haveTimeouts ? &stage : nullptr, static_cast<uint32_t>(leftMs));
        if (result == ReadResult::Failed) break;
        if (result == ReadResult::Byte) quietSinceMs = TickCountMs();
    }
    if (haveTimeouts) m_com.SetTimeouts(stage);
}

bool CPacketExchange::LinkAnswersInStep(bool resent)
{
    // An answer in time comes within its window, so one that follows within
    // it answers a packet whose answer was already taken. A link sent again
    // met a device that was slow or busy: its answers may come as late as
    // the horizon of the last write, and only then is their count known.
    const uint32_t horizonMs = m_inFlight.lastWriteMs + m_inFlight.horizonMs;
    if (resent) ListenForQuiet(horizonMs, horizonMs + m_inFlight.windowMs);
    else ListenForQuiet(TickCountMs(), horizonMs);
    return m_inFlight.answers <= m_inFlight.writes;
}

SLinkEnd CPacketExchange::Link(const uint8_t* portBytes, size_t allBytes)
{
    SLinkEnd end;
    SAck& ack = end.ack;  // 8, nothing received
    const uint32_t linkStartMs = TickCountMs();
    auto timedOut = [&] {
        return m_timing.linkTimeoutMs != 0 && TickCountMs() - linkStartMs >= m_timing.linkTimeoutMs;
    };
    SetReadConstant(m_timing.linkReadConstantMs);
    BeginWait({kCmdLink}, linkStartMs, m_timing.linkTimeoutMs ? m_timing.linkTimeoutMs : kWaitsUntilStopped,
              m_timing.tellLinkWait);
    DrainAfterOpen(true);
    // The drain saw the line quiet, yet a device busy with an earlier
    // session's frames is quiet too, until it answers them one after the
    // other: the first may land while a link packet waits and pass for its
    // answer, the device's own answer coming only after the next. A link
    // answered late on a line just drained is therefore listened to as one
    // sent again, until no answer to it can come.
    const bool lineJustDrained = std::exchange(m_lineJustDrained, false);
    size_t count = allBytes;
    int checkErrors = 0;
    int strayRelinks = 0;
    bool resent = false;  // some link packet of this link went out more than once, or met a busy device
    bool announce = true;
    std::vector<uint8_t> frame;
    for (;;) {
        if (announce) {
            Log(FormatPiece("Send link %02X...", portBytes[count - 1]));
            frame = BuildFrame(kCmdLink, portBytes, count);
            announce = false;
            // A hop sent more than once may still have answers on their way.
            resent = resent || m_inFlight.writes > 1;
            LetLateAnswersLand();
        }
        if (!m_running) {
            Log("Stop link !\r\n");
            if (ack.source != AckSource::Device || ack.code != kAckOk) ack.source = AckSource::Stopped;
            break;
        }
        if (timedOut()) {
            Log("Link time-out !\r\n");
            end.timedOut = true;
            ack = {kAckNone, AckSource::NoAnswer};
            break;
        }
        WriteFrame(frame.data(), frame.size(), true);
        if (PortGone()) {
            // Resending to an unplugged adapter would go on until the operator
            // noticed; the port is gone, so the link is over.
            Log("write COM fail !\r\n");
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
            // What came behind an answer that ends the link is left for
            // LinkAnswersInStep to count: a device busy with an earlier
            // session's frame answers it and, straight after, the link packets
            // it got meanwhile, whose answers give the first away. A resend's
            // write drops it anyway.
            ReadResult result = ReadAck(byte, false);
            if (result != ReadResult::Byte) {
                TellLongWait();
                resend = true;
            } else if (!IsAckByte(byte)) {
                m_com.PurgeReceive();
                ack = {byte, AckSource::Damaged};
            } else {
                ack = {AckCode(byte), AckSource::Device};
                if (lineJustDrained && TickCountMs() - m_inFlight.lastWriteMs > m_inFlight.wireMs + kPromptLinkAnswerMs)
                    resent = true;
                const bool hopLinked = ack.code == kAckOk;
                if (hopLinked) Log("Ack link ok !\r\n");
                if (hopLinked && --count > 0) {
                    m_com.PurgeReceive();
                    announce = resend = true;
                } else if (ack.code == kAckCheckError && ++checkErrors < kMaxCheckErrors) {
                    Log(".");
                    resend = true;
                } else if (!LinkAnswersInStep(resent || m_inFlight.writes > 1)) {
                    // The answer that ends the link, success or failure, was one an
                    // earlier session left on the line (a run killed a moment ago):
                    // every later answer would be one packet off.
                    if (++strayRelinks > kMaxStrayRelinks) {
                        Log("Ack link err !\r\n");
                        ack.source = AckSource::OutOfStep;
                        done = true;
                    } else {
                        // Once whatever that session still had on its way has come, link afresh.
                        Log("Stray answer, link again !\r\n");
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
                    Log("Ack link err !\r\n");
                    ReportAck(ack);
                    done = true;
                }
            }
        }
        if (done) break;
    }
    EndWait();
    SetReadConstant(m_timing.readConstantMs);
    return end;
}

bool CPacketExchange::LinkAnswered(const uint8_t* portBytes, size_t count, uint32_t listenMs)
{
    if (count == 0 || PortGone()) return false;
    const std::vector<uint8_t> frame = BuildFrame(kCmdLink, portBytes, count);
    SetReadConstant(listenMs);
    // A station's look at its fixture on a port opened afresh drains it, so
    // that the next board's run on it need not.
    DrainAfterOpen(false);
    // The station's own runs were on this line: nothing of an earlier session's lingers.
    m_lineJustDrained = false;
    m_inFlight = {};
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
    return answered;
}

SAck CPacketExchange::SendCmd(const uint8_t* frame, size_t frameLength, uint32_t readAttempts, const SAwaited& awaited)
{
    LetLateAnswersLand();
    SAwaited what = awaited;
    if (what.command == 0 && frameLength > 0) what.command = frame[0];
    BeginWait(what, TickCountMs(), kWaitsUntilStopped, true);
    const SAck ack = ExchangePacket(frame, frameLength, readAttempts);
    EndWait();
    return ack;
}

uint32_t CPacketExchange::ReadWaitMs() const
{
    SCommTimeouts timeouts;
    if (!m_com.GetTimeouts(timeouts)) return m_timing.readConstantMs;
    return timeouts.readTotalMultiplierMs + timeouts.readTotalConstantMs;
}

uint32_t CPacketExchange::ReadAttemptsWithin(uint32_t ms) const
{
    const uint32_t readMs = std::max<uint32_t>(ReadWaitMs(), 1);
    return std::max<uint32_t>(1, static_cast<uint32_t>((uint64_t{ms} + readMs - 1) / readMs));
}

void CPacketExchange::BeginWait(const SAwaited& awaited, uint32_t startMs, uint32_t mayLastMs, bool tell)
{
    {
        std::lock_guard<std::mutex> hold(m_waitLock);
        m_awaited = awaited;
        m_waitStartMs = startMs;
        m_waitEnds = mayLastMs != kWaitsUntilStopped;
        m_waitEndMs = startMs + (m_waitEnds ? mayLastMs : 0);
    }
    m_tellWait = tell && m_timing.longWaitNoteMs != 0;
    m_waitTold = false;
    m_nextNoteMs = startMs + m_timing.longWaitNoteMs;
}

void CPacketExchange::WaitMayLast(uint32_t mayLastMs)
{
    std::lock_guard<std::mutex> hold(m_waitLock);
    m_waitEnds = mayLastMs != kWaitsUntilStopped;
    if (m_waitEnds) m_waitEndMs = TickCountMs() + mayLastMs;
}

void CPacketExchange::EndWait()
{
    SLongWait wait = CurrentWait();
    {
        std::lock_guard<std::mutex> hold(m_waitLock);
        m_awaited = {};
    }
    if (!m_waitTold) return;
    m_waitTold = false;
    wait.mayStillMs = 0;
    wait.over = true;
    m_output.LongWait(wait);
}

void CPacketExchange::TellLongWait()
{
    if (!m_tellWait) return;
    const uint32_t nowMs = TickCountMs();
    if (static_cast<int32_t>(nowMs - m_nextNoteMs) < 0) return;
    // Slowly: a wait of hours is told once a minute, not once a read.
    m_nextNoteMs = nowMs + std::max<uint32_t>(m_timing.longWaitRepeatMs, 1000);
    m_waitTold = true;
    m_output.LongWait(CurrentWait());
}

SLongWait CPacketExchange::CurrentWait() const
{
    std::lock_guard<std::mutex> hold(m_waitLock);
    SLongWait wait;
    wait.awaited = m_awaited;
    if (m_awaited.command == 0) return wait;
    const uint32_t nowMs = TickCountMs();
    wait.waitedMs = nowMs - m_waitStartMs;
    const auto leftMs = static_cast<int32_t>(m_waitEndMs - nowMs);
    wait.mayStillMs = !m_waitEnds ? kWaitsUntilStopped : leftMs > 0 ? static_cast<uint32_t>(leftMs) : 0;
    return wait;
}

SAck CPacketExchange::ExchangePacket(const uint8_t* frame, size_t frameLength, uint32_t readAttempts)
{
    SAck ack;  // 8, nothing received
    const uint64_t tryMs = uint64_t{readAttempts} * ReadWaitMs();
    for (uint32_t attempt = 0; attempt < kPacketTries; ++attempt) {
        // The tries left, each of all its reads: the longest this packet may still take.
        WaitMayLast(static_cast<uint32_t>(std::min<uint64_t>((kPacketTries - attempt) * tryMs, kWaitsUntilStopped - 1)));
        if (!m_running) {
            Log("Stop !\r\n");
            ack.source = AckSource::Stopped;
            return ack;
        }
        if (WriteFrame(frame, frameLength) == 0) {
            Log("write COM fail !\r\n");
            // An unplugged adapter fails every later call as well: say so
            // once and end, instead of spending the tries on a dead port.
            if (PortGone()) {
                ack.source = AckSource::PortLost;
                return ack;
            }
        }
        for (uint32_t read = 0; read < readAttempts; ++read) {
            if (!m_running) {
                Log("Stop !\r\n");
                ack.source = AckSource::Stopped;
                return ack;
            }
            uint8_t byte = 0;
            ReadResult result = ReadAck(byte);
            if (result == ReadResult::Failed) {
                if (PortGone()) break;  // the next try's write reports it
                continue;
            }
            if (result == ReadResult::Timeout) {
                TellLongWait();
                continue;
            }
            if (!IsAckByte(byte)) {
                ack = {byte, AckSource::Damaged};
                break;  // a new try sends the packet again
            }
            ack = {AckCode(byte), AckSource::Device};
            if (ack.code == kAckCheckError) {
                Log(".");
                break;
            }
            return ack;
        }
    }
    return ack;
}

void CPacketExchange::ReportAck(const SAck& ack)
{
    if (!m_debugMode) return;
    // A damaged byte is reported as received, even when it reads 00 or 08.
    if (ack.source != AckSource::Damaged && (ack.code == kAckOk || ack.code == kAckNone)) {
        m_output.ProgressSetPos(m_progressUnits);
        return;
    }
    m_output.ProgressSetPos(0);
    Log(FormatPiece("code : %02X  Type : ", ack.code));
    for (const char* text : {TypeText(ack.code), TargetText(m_portByte, ack.code)})
        if (*text) Log(text);
    Log("\r\n");
}

void CPacketExchange::SetReadConstant(uint32_t ms)
{
    SCommTimeouts timeouts;
    if (!m_com.GetTimeouts(timeouts)) return;
    timeouts.readTotalConstantMs = ms;
    m_com.SetTimeouts(timeouts);
}

}  // namespace vantix
