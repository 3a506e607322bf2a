#include "base/target_kind.h"
#include "base/hex.h"
#include "base/byte_order.h"
#include "sim/sim_engine.h"

#include <algorithm>
#include <utility>

#include "image/fw_cipher.h"
#include "image/image_checks.h"
#include "protocol/frame.h"

namespace vantix {

namespace {

enum : int {
    kNoAnswer = -1,
    kCodeOutOfOrder = 1,
    kCodeLength = 3,
    kCodeValue = 4,
    kCodeMcuCode = 10,
    kCodeMcuWriteAddress = 15,
};

constexpr uint32_t kBitsPerByte = 11;  // start, 8 data, two stop bits

bool IsCommand(uint8_t b) { return b >= kCmdLink && b <= kCmdStop; }

SSimAction Write(std::vector<uint8_t> bytes) { return {SSimAction::Kind::Write, std::move(bytes), 0}; }

}  // namespace

CSimEngine::CSimEngine(SSimOptions options) : m_options(std::move(options))
{
    for (const SSimHeld& held : m_options.flashHeld)
        m_report.flash.Put(held.offset, held.bytes.data(), held.bytes.size());
}

uint64_t CSimEngine::WireTimeUs(size_t bytes, uint32_t baud)
{
    if (baud == 0) return 0;
    return (uint64_t(bytes) * kBitsPerByte * 1000000 + baud - 1) / baud;
}

uint64_t CSimEngine::NextTimerTickUs(uint64_t atUs, uint32_t periodMs)
{
    if (periodMs == 0) return atUs;
    const uint64_t periodUs = uint64_t(periodMs) * 1000;
    return (atUs + periodUs - 1) / periodUs * periodUs;
}

uint64_t CSimEngine::DeadlineUs() const
{
    uint64_t deadline = 0;
    if (!m_pending.empty() || m_afterPreamble)
        deadline = m_lastByteUs + uint64_t(std::max(m_options.frameGapMs, 0)) * 1000 + 1;
    if (!m_late.empty() && (deadline == 0 || m_late.front().dueUs < deadline)) deadline = m_late.front().dueUs;
    return deadline;
}

SimActions CSimEngine::Tick(uint64_t nowUs)
{
    SimActions actions;
    ReleaseDue(nowUs, actions);
    ExpireGap(nowUs);
    return actions;
}

void CSimEngine::ReleaseDue(uint64_t nowUs, SimActions& actions)
{
    size_t due = 0;
    while (due < m_late.size() && m_late[due].dueUs <= nowUs) {
        if (!m_closed && !m_endlessNoise) actions.push_back(Write(std::move(m_late[due].bytes)));
        ++due;
    }
    m_late.erase(m_late.begin(), m_late.begin() + static_cast<std::ptrdiff_t>(due));
}

void CSimEngine::ExpireGap(uint64_t nowUs)
{
    if (m_pending.empty() && !m_afterPreamble) return;
    if (nowUs <= m_lastByteUs + uint64_t(std::max(m_options.frameGapMs, 0)) * 1000) return;
    // Only a started frame counts as torn; a broken-off preamble is just noise.
    const size_t prefix = std::min(m_pending.size(), m_options.preamble.size());
    const bool preamblePart = std::equal(m_pending.begin(), m_pending.begin() + prefix, m_options.preamble.begin());
    if (!m_pending.empty() && !(preamblePart && m_pending.size() < m_options.preamble.size())) ++m_report.tornFrames;
    m_pending.clear();
    m_afterPreamble = false;
}

SimActions CSimEngine::Feed(const uint8_t* bytes, size_t count, uint64_t nowUs)
{
    SimActions actions;
    if (m_closed || count == 0) return actions;
    // Answers that fell due before these bytes came are on the wire first.
    ReleaseDue(nowUs, actions);
    ExpireGap(nowUs);
    m_pending.insert(m_pending.end(), bytes, bytes + count);
    m_lastByteUs = nowUs;

    const LinkPreamble& preamble = m_options.preamble;
    size_t used = 0;  // bytes of m_pending dealt with
    while (used < m_pending.size() && !m_closed) {
        const uint8_t* p = m_pending.data() + used;
        const size_t have = m_pending.size() - used;
        const size_t prefix = std::min(have, preamble.size());
        if (std::equal(p, p + prefix, preamble.begin())) {
            if (prefix == preamble.size()) {
                used += prefix;
                m_afterPreamble = true;
                continue;
            }
            break;  // perhaps the start of the preamble: wait for the rest
        }
        if (!IsCommand(p[0])) {
            // Neither preamble nor a frame: a line glitch or bytes not meant for us.
            ++used;
            m_afterPreamble = false;
            continue;
        }
        if (have < kFrameHeader || have < kFrameHeader + p[2]) break;
        const std::vector<uint8_t> frame(p, p + kFrameHeader + p[2]);
        used += frame.size();
        const bool afterPreamble = m_afterPreamble;
        m_afterPreamble = false;
        OnFrame(frame, afterPreamble, actions);
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(used));
    if (m_closed) m_pending.clear();

    // While the device pauses it does not read: the gap counts from when it listens again.
    for (const SSimAction& a : actions)
        if (a.kind == SSimAction::Kind::Delay) m_lastByteUs += a.delayUs;
    return actions;
}

const SSimFault* CSimEngine::FaultFor(uint32_t packet) const
{
    for (const SSimFault& f : m_options.faults)
        if (f.Matches(packet)) return &f;
    return nullptr;
}

void CSimEngine::OnFrame(const std::vector<uint8_t>& frame, bool afterPreamble, SimActions& actions)
{
    const uint32_t number = ++m_report.framesReceived;
    if (m_options.keepTranscript) m_report.transcript.push_back(HexBytesText(frame.data(), frame.size()));
    // A resend of the frame whose answer is late is the host giving up on
    // it; any other frame means the host went on while an answer was on its way.
    if (std::any_of(m_late.begin(), m_late.end(), [&](const SLateAnswer& a) { return a.frame != frame; }))
        ++m_report.overtakingFrames;
    if (m_endlessNoise) return;  // the line is drowned; nothing gets through
    // A link packet counts only right behind the preamble; anything else is ignored.
    if (frame[0] == kCmdLink && !afterPreamble) return;
    // A link after the session went on past its link without ending it: the
    // host gave that run up.
    if (frame[0] == kCmdLink) {
        if (m_pastLink) ++m_report.abandonedRuns;
        m_pastLink = false;
    } else if (m_report.session.linked && !m_report.session.ended) {
        m_pastLink = true;
    }

    const SSimFault* fault = FaultFor(number);
    using Action = SSimFault::Action;
    std::vector<uint8_t> answer;
    uint64_t delayUs = 0;
    bool late = false;
    bool sessionEnded = false;
    int repeat = 1;
    int code = kNoAnswer;
    if (!fault) {
        code = Process(frame, afterPreamble, sessionEnded);
    } else {
        switch (fault->action) {
        case Action::Code: answer = {AckByte(static_cast<uint8_t>(fault->value))}; break;
        case Action::Byte: answer = {static_cast<uint8_t>(fault->value)}; break;
        case Action::Silent: break;
        case Action::Noise: answer.assign(fault->value, kSimNoiseByte); break;
        case Action::NoiseEndless:
            m_endlessNoise = true;
            actions.push_back({SSimAction::Kind::EndlessNoise, {}, 0});
            return;
        case Action::Vanish:
            m_closed = true;
            m_report.vanished = true;
            actions.push_back({SSimAction::Kind::Close, {}, 0});
            return;
        case Action::Delay:
        case Action::Late:
            delayUs = uint64_t(fault->value) * 1000;
            late = fault->action == Action::Late;
            code = Process(frame, afterPreamble, sessionEnded);
            break;
        case Action::Twice:
            repeat = 2;
            code = Process(frame, afterPreamble, sessionEnded);
            break;
        }
    }
    if (code != kNoAnswer)
        for (int i = 0; i < repeat; ++i) answer.push_back(AckByte(static_cast<uint8_t>(code)));
    if (answer.empty()) return;
    if (m_options.baudTiming) {
        const size_t received = frame.size() + (frame[0] == kCmdLink ? m_options.preamble.size() : 0);
        delayUs += WireTimeUs(received + answer.size(), m_options.baudTiming);
    }
    if (late) {
        const uint64_t due = NextTimerTickUs(m_lastByteUs + delayUs, m_options.latencyTimerMs);
        const auto at = std::find_if(m_late.begin(), m_late.end(), [&](const SLateAnswer& a) { return a.dueUs > due; });
        m_late.insert(at, SLateAnswer{due, std::move(answer), frame});
    } else {
        if (m_options.latencyTimerMs) {
            // Delays add up within one batch of actions: the answer reaches
            // the adapter after those before it and this one's own delay.
            uint64_t at = m_lastByteUs;
            for (const SSimAction& a : actions)
                if (a.kind == SSimAction::Kind::Delay) at += a.delayUs;
            delayUs = NextTimerTickUs(at + delayUs, m_options.latencyTimerMs) - at;
        }
        if (delayUs) actions.push_back({SSimAction::Kind::Delay, {}, delayUs});
        // One write for a doubled answer: both bytes reach the host together.
        actions.push_back(Write(std::move(answer)));
    }
    if (sessionEnded) {
        m_pastLink = false;
        actions.push_back({SSimAction::Kind::SessionEnded, {}, 0});
    }
}

int CSimEngine::Process(const std::vector<uint8_t>& frame, bool afterPreamble, bool& sessionEnded)
{
    const uint8_t command = frame[0];
    const uint8_t* payload = frame.data() + kFrameHeader;
    const size_t n = frame[2];
    if (FrameCheck(command, payload, n) != frame[1]) return kAckCheckError;
    switch (command) {
    case kCmdLink: return ProcessLink(payload, n, afterPreamble);
    case kCmdErase: return ProcessErase(payload, n);
    case kCmdData: return ProcessData(payload, n);
    case kCmdStop: return ProcessStop(payload, n, sessionEnded);
    default: return kNoAnswer;
    }
}

int CSimEngine::ProcessLink(const uint8_t* payload, size_t n, bool)
{
    if (n == 0 || n > kMaxLinkBytes) return kCodeLength;
    SSimSession& s = m_report.session;
    const bool continues = m_haveSession && n <= s.portBytes.size() && std::equal(payload, payload + n, s.portBytes.begin());
    if (m_haveSession && !s.ended && m_linkRemaining > 0) {
        if (continues && n == m_linkRemaining) {
            m_lastHopLength = n;
            if (--m_linkRemaining == 0) s.linked = true;
            return kAckOk;
        }
        // The host sends a hop again only when it missed the answer.
        if (continues && n == m_lastHopLength) return kAckOk;
        if (n <= m_lastHopLength) {
            // Out of order: refused, and the next link packet starts afresh
            // rather than leaving the device stuck until it is reset.
            m_linkRemaining = 0;
            m_haveSession = false;
            return kCodeOutOfOrder;
        }
    } else if (m_haveSession && !s.ended && s.linked && !s.erased && continues && n == m_lastHopLength) {
        return kAckOk;
    }
    // A new link: the host has begun a run (after a stop, a failed run or a reset).
    ++m_report.sessions;
    s = SSimSession{};
    s.portBytes.assign(payload, payload + n);
    s.target = payload[0];
    s.linked = n == 1;
    m_haveSession = true;
    m_lastHopLength = n;
    m_linkRemaining = n - 1;
    return kAckOk;
}

int CSimEngine::ProcessErase(const uint8_t* payload, size_t n)
{
    SSimSession& s = m_report.session;
    if (!m_haveSession || !s.linked || s.ended) return kCodeOutOfOrder;
    if (n != 8) return kCodeLength;
    const uint32_t start = GetLe32(payload);
    const uint32_t size = GetLe32(payload + 4);
    // An MCU has only its flash window to erase and write.
    if (TargetKindOf(s.target) == TargetKind::Mcu && (start >= kFlashWindowSize || uint64_t{start} + size > kFlashWindowSize))
        return kCodeMcuWriteAddress;
    s.eraseStart = start;
    s.eraseSize = size;
    s.erased = true;
    if (TargetKindOf(s.target) == TargetKind::Mcu) m_report.flash.Erase(start, size);
    s.image.clear();
    s.dataPackets = 0;
    return kAckOk;
}

int CSimEngine::ProcessData(const uint8_t* payload, size_t n)
{
    SSimSession& s = m_report.session;
    if (!m_haveSession || !s.erased || s.ended) return kCodeOutOfOrder;
    if (n == 0 || n > kMaxDataPayload) return kCodeLength;
    if (s.image.size() + n > s.eraseSize) return kCodeLength;
    const size_t at = s.image.size();
    s.image.insert(s.image.end(), payload, payload + n);
    // The host sends HTML bundles for the flash as they are; everything else encrypted.
    if (TargetKindOf(s.target) != TargetKind::Flash) DecryptFwBlock(s.image.data() + at, n, m_options.key);
    if (m_options.checkVectorTable && at == 0 && TargetKindOf(s.target) == TargetKind::Mcu &&
        !HasVectorTable(s.image.data(), s.image.size())) {
        s.image.clear();
        return kCodeMcuCode;
    }
    // An MCU writes what it takes at the erase's start and on.
    if (TargetKindOf(s.target) == TargetKind::Mcu)
        m_report.flash.Put(s.eraseStart + static_cast<uint32_t>(at), s.image.data() + at, n);
    ++s.dataPackets;
    return kAckOk;
}

int CSimEngine::ProcessStop(const uint8_t* payload, size_t n, bool& sessionEnded)
{
    if (n != 1) return kCodeLength;
    if (payload[0] != 0xFF) return kCodeValue;
    if (!m_haveSession) return kCodeOutOfOrder;
    ++m_report.stopsReceived;
    SSimSession& s = m_report.session;
    if (!s.ended) {
        s.ended = true;
        m_linkRemaining = 0;
        sessionEnded = true;
    }
    return kAckNone;  // the stop packet's success
}

}  // namespace vantix
