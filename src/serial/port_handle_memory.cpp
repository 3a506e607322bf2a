// The port of a fuzz build: the in-memory line of memory_line.h. Reads take
// the time-outs the protocol sets and move the line's clock instead of waiting.

#include <algorithm>

#include "base/memory_clock.h"
#include "base/tick_clock.h"
#include "serial/memory_line.h"
#include "serial/port_handle.h"

namespace vantix {

namespace {

// The one line that all ports of the process share. `next` indexes the first byte not yet read or
// purged; bytes before it stay in `incoming`.
struct SLine {
    intptr_t generation = 0;  // a port opened on an earlier line finds it gone
    std::vector<memory_line::SIncoming> incoming;
    size_t next = 0;
    std::vector<uint8_t> written;
};

SLine& Line()
{
    static SLine line;
    return line;
}

}  // namespace

namespace memory_line {

void Reset(std::vector<SIncoming> incoming)
{
    // Saved before the assignment below wipes it. Counting up is what cuts off older ports: one
    // opened at generation 3 no longer matches once this makes it 4.
    const intptr_t generation = Line().generation + 1;
    Line() = SLine{};
    Line().generation = generation;
    memory_clock::Reset();
    Line().incoming = std::move(incoming);
}

uint32_t NowMs() { return TickCountMs(); }

const std::vector<uint8_t>& Written() { return Line().written; }

}  // namespace memory_line

void CPortHandle::PauseAfterClose() { memory_clock::AdvanceMs(kClosePauseMs); }

std::unique_ptr<CPortHandle> CPortHandle::Open(const std::string& cleanedName, SOpenError& error)
{
    if (cleanedName.empty()) {
        error.kind = OpenFailure::NotFound;
        return nullptr;
    }
    // Any name that is not empty opens the same line, and a second open is not refused. The handle
    // value is the generation, which Write and ReadByte compare with the current one.
    return std::unique_ptr<CPortHandle>(new CPortHandle(Line().generation));
}

CPortHandle::~CPortHandle() = default;

bool CPortHandle::SetLine(const SLineSettings&) { return true; }

bool CPortHandle::QueryLine(SLineSettings& line) const
{
    // Reports the defaults, whatever SetLine was given.
    line = SLineSettings{};
    return true;
}

void CPortHandle::SetQueueSizes(uint32_t, uint32_t) {}

bool CPortHandle::GetTimeouts(SCommTimeouts& timeouts) const
{
    timeouts = m_timeouts;
    return true;
}

bool CPortHandle::SetTimeouts(const SCommTimeouts& timeouts)
{
    m_timeouts = timeouts;
    return true;
}

void CPortHandle::PurgeInput()
{
    // Drops only what has arrived by now: at 50 ms, bytes due at 10 and 50 go and one due at 60
    // stays. Stopping at the first later byte relies on the times being in order.
    SLine& line = Line();
    while (line.next < line.incoming.size() && line.incoming[line.next].atMs <= TickCountMs()) ++line.next;
}

void CPortHandle::PurgeOutput() {}

void CPortHandle::ClearErrors() {}

bool CPortHandle::Write(const uint8_t* data, uint32_t count, uint32_t& written)
{
    // Once lost, a port stays lost. Writing moves no clock and ignores the write time-outs.
    m_lost = m_lost || m_os != Line().generation;
    if (m_lost) {
        written = 0;
        return false;
    }
    Line().written.insert(Line().written.end(), data, data + count);
    written = count;
    return true;
}

bool CPortHandle::SetControlLine(ControlLine, bool, std::string&) { return !m_lost; }

bool CPortHandle::GetModemStatus(SModemStatus& status, std::string&)
{
    status = SModemStatus{};
    return !m_lost;
}

ReadResult CPortHandle::ReadByte(uint8_t& byte)
{
    SLine& line = Line();
    m_lost = m_lost || m_os != line.generation;
    if (m_lost) return ReadResult::Failed;
    // The multiplier counts once because one byte is asked for; the interval time-out plays no
    // part.
    const uint32_t waitMs = m_timeouts.readTotalMultiplierMs + m_timeouts.readTotalConstantMs;
    if (line.next == line.incoming.size()) {
        // Nothing more will come: the device is gone, or every run would
        // resend its link for ever.
        memory_clock::AdvanceMs(waitMs);
        m_lost = true;
        return ReadResult::Failed;
    }
    const memory_line::SIncoming& in = line.incoming[line.next];
    const uint32_t nowMs = TickCountMs();
    // At 100 ms with a wait of 50, a byte due at 150 is still delivered and the clock moves to
    // 150. One due at 151 times out, also at 150, and stays queued for the next read.
    if (in.atMs > nowMs + waitMs) {
        memory_clock::AdvanceMs(waitMs);
        return ReadResult::Timeout;
    }
    // A byte that is already due costs no time.
    if (in.atMs > nowMs) memory_clock::AdvanceMs(in.atMs - nowMs);
    byte = in.byte;
    ++line.next;
    return ReadResult::Byte;
}

}  // namespace vantix
