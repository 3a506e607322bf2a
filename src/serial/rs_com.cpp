#include "base/bauds.h"
#include "serial/rs_com.h"

#include <cstring>

#include "serial/port_handle.h"

namespace vantix {

namespace {

// The channel's traces, in the system's own words.
constexpr SConsoleTrace kClosingTrace{"关闭串口", "closing the serial port"};
constexpr SConsoleTrace kReleasedTrace{"construct close", "the serial channel is released"};

constexpr uint32_t kMaxWrite = 256;
constexpr uint32_t kInputQueueBytes = 256;
constexpr uint32_t kOutputQueueBytes = 2048;
// Opening waits this long after closing a port, and closing before it returns,
// so that a driver has let go of the device before it is opened again.

constexpr SCommTimeouts kOpenTimeouts = {
    .readIntervalMs = 3,
    .readTotalMultiplierMs = 3,
    .readTotalConstantMs = 1000,
    .writeTotalMultiplierMs = 3,
    .writeTotalConstantMs = 500,
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

int32_t SupportedBaud(int32_t baud)
{
    return IsBaudRate(baud) ? baud : kDefaultBaud;
}

SLineSettings LineSettingsFor(int32_t baud, int16_t paritySelector, int16_t byteSizeSelector, int32_t stopBitsSelector)
{
    SLineSettings line;
    line.baud = SupportedBaud(baud);
    switch (paritySelector) {
    case 1: line.parity = Parity::Even; break;
    case 2: line.parity = Parity::Mark; break;
    case 3: line.parity = Parity::Odd; break;
    case 4: line.parity = Parity::Space; break;
    default: line.parity = Parity::None; break;
    }
    line.dataBits = (byteSizeSelector >= 0 && byteSizeSelector <= 3) ? static_cast<uint8_t>(4 + byteSizeSelector) : 8;
    switch (stopBitsSelector) {
    case 1: line.stopBits = StopBits::OneAndHalf; break;
    case 2: line.stopBits = StopBits::Two; break;
    default: line.stopBits = StopBits::One; break;
    }
    return line;
}

// White space is ASCII, and no byte of a UTF-8 sequence is ASCII, so a byte
// scan never cuts a multibyte character.
std::string CleanPortName(std::string name)
{
    size_t begin = 0;
    while (begin < name.size() && IsBlank(name[begin])) ++begin;
    size_t end = name.size();
    while (end > begin && IsBlank(name[end - 1])) --end;
    std::string cleaned;
    for (size_t i = begin; i < end; ++i)
        if (name[i] != ' ') cleaned.push_back(name[i]);
    return cleaned;
}

CRsCom::CRsCom(TraceSink trace) : m_trace(std::move(trace)) {}

CRsCom::~CRsCom()
{
    m_hCom.reset();
    Trace(kReleasedTrace);
}

void CRsCom::Trace(const SConsoleTrace& trace)
{
    if (m_trace) m_trace(trace);
}

int32_t CRsCom::OpenPort(std::string name, int32_t baud, int16_t parity, int16_t byteSize, int32_t stopBits)
{
    return OpenPort(std::move(name), LineSettingsFor(baud, parity, byteSize, stopBits));
}

int32_t CRsCom::OpenPort(std::string name, const SLineSettings& line)
{
    const std::string cleaned = CleanPortName(std::move(name));
    m_openFailureSystemText.clear();
    m_latencyAdvice.clear();
    if (m_hCom) {
        m_hCom.reset();
        CPortHandle::PauseAfterClose();
    }

    CPortHandle::SOpenError error;
    std::unique_ptr<CPortHandle> port = CPortHandle::Open(cleaned, error);
    if (!port) {
        m_openFailure = error.kind == OpenFailure::None ? OpenFailure::Other : error.kind;
        // System texts end in a line break (Windows) or a full stop, as a sentence.
        std::string& text = error.systemText;
        while (!text.empty() && (IsBlank(text.back()) || text.back() == '.')) text.pop_back();
        size_t begin = 0;
        while (begin < text.size() && IsBlank(text[begin])) ++begin;
        m_openFailureSystemText = text.substr(begin);
        return 0;
    }
    // Time-outs a driver refuses are line settings it refuses, to the operator.
    m_openFailure = OpenFailure::SettingsRefused;
    SLineSettings settings = line;
    settings.baud = SupportedBaud(line.baud);
    if (!port->SetLine(settings)) return 0;
    port->SetQueueSizes(kInputQueueBytes, kOutputQueueBytes);
    if (!port->SetTimeouts(kOpenTimeouts)) return 0;
    port->PurgeOutput();
    port->PurgeInput();
    if (!port->LatencyTrace().empty()) Trace({port->LatencyTrace(), ""});
    m_latencyAdvice = port->LatencyAdvice();
    m_hCom = std::move(port);
    m_openFailure = OpenFailure::None;
    ++m_openCount;
    return 1;
}

std::string CRsCom::OpenFailureText() const
{
    switch (m_openFailure) {
    case OpenFailure::None: return {};
    case OpenFailure::NotFound:
        return m_openFailureSystemText.empty() ? "not found" : "not found (" + m_openFailureSystemText + ")";
    case OpenFailure::InUse: return "in use by another program";
    case OpenFailure::NotSerial: return "not a serial device";
    case OpenFailure::SettingsRefused: return "the port refused the line settings";
    case OpenFailure::Other: break;
    }
    return m_openFailureSystemText.empty() ? "unknown error" : m_openFailureSystemText;
}

uint32_t CRsCom::WritePort(const uint8_t* data, uint32_t count)
{
    if (!m_hCom) return 0;
    const uint32_t n = count < kMaxWrite ? count : kMaxWrite;
    uint8_t buffer[kMaxWrite];
    if (n) std::memcpy(buffer, data, n);
    m_hCom->ClearErrors();
    uint32_t written = 0;
    const bool ok = m_hCom->Write(buffer, n, written);
    if (m_wireTap && written) m_wireTap(true, buffer, written);
    // The output queue is discarded only when the write failed or fell short:
    // after a complete synchronous write a real port holds nothing more, and
    // on a pseudo-terminal a purge would eat the frame before the peer reads it.
    if (!ok || written != n) {
        m_hCom->PurgeOutput();
        return 0;
    }
    return n;
}

void CRsCom::ClosePort()
{
    if (!m_hCom) return;
    Trace(kClosingTrace);
    m_hCom.reset();
    CPortHandle::PauseAfterClose();
}

bool CRsCom::IsOpen() const { return m_hCom != nullptr; }

ReadResult CRsCom::ReadByte(uint8_t& byte)
{
    if (!m_hCom) return ReadResult::Failed;
    const ReadResult result = m_hCom->ReadByte(byte);
    if (m_wireTap && result == ReadResult::Byte) m_wireTap(false, &byte, 1);
    return result;
}

void CRsCom::PurgeReceive()
{
    if (m_hCom) m_hCom->PurgeInput();
}

bool CRsCom::GetTimeouts(SCommTimeouts& timeouts) const { return m_hCom && m_hCom->GetTimeouts(timeouts); }

bool CRsCom::SetTimeouts(const SCommTimeouts& timeouts) { return m_hCom && m_hCom->SetTimeouts(timeouts); }

bool CRsCom::QueryLineSettings(SLineSettings& settings) const { return m_hCom && m_hCom->QueryLine(settings); }

bool CRsCom::SetControlLine(ControlLine line, bool asserted)
{
    if (!m_hCom) {
        m_controlLineFailure = "no port is open";
        return false;
    }
    std::string failure;
    if (m_hCom->SetControlLine(line, asserted, failure)) return true;
    NoteControlLineFailure(std::move(failure));
    return false;
}

bool CRsCom::GetModemStatus(SModemStatus& status)
{
    if (!m_hCom) {
        m_controlLineFailure = "no port is open";
        return false;
    }
    std::string failure;
    if (m_hCom->GetModemStatus(status, failure)) return true;
    NoteControlLineFailure(std::move(failure));
    return false;
}

void CRsCom::NoteControlLineFailure(std::string failure)
{
    // System texts end in a line break (Windows) or a full stop, as a sentence.
    while (!failure.empty() && (IsBlank(failure.back()) || failure.back() == '.')) failure.pop_back();
    m_controlLineFailure = failure.empty() ? "unknown error" : failure;
}

bool CRsCom::IsLost() const { return m_hCom && m_hCom->Lost(); }

}  // namespace vantix
