// Serial devices on Windows: the comm API on a synchronous handle.

#include "serial/port_handle.h"

#include <windows.h>

#include "serial/adapter_latency.h"
#include "serial/registry_reader_win32.h"
#include "win32/system_text_win32.h"
#include "win32/utf16_win32.h"

namespace vantix {

namespace {

HANDLE H(intptr_t os) { return reinterpret_cast<HANDLE>(os); }

// Errors after which the device is not coming back (an unplugged adapter).
// Wine reports ERROR_NOT_READY once the pseudo-terminal behind a COM port closes.
bool MeansGone(DWORD error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_HANDLE:
    case ERROR_NOT_READY:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
        return true;
    default:
        return false;
    }
}

BYTE ParityCode(Parity parity)
{
    switch (parity) {
    case Parity::Odd: return ODDPARITY;
    case Parity::Even: return EVENPARITY;
    case Parity::Mark: return MARKPARITY;
    case Parity::Space: return SPACEPARITY;
    default: return NOPARITY;
    }
}

BYTE StopBitsCode(StopBits stopBits)
{
    switch (stopBits) {
    case StopBits::OneAndHalf: return ONE5STOPBITS;
    case StopBits::Two: return TWOSTOPBITS;
    default: return ONESTOPBIT;
    }
}

// A device name that names no device may name a file or folder here,
// which the operator meant: the words say so.
std::string NotFoundDetail(const std::string& name)
{
    const DWORD attributes = GetFileAttributesW(Utf8ToWide(name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return {};
    return std::string(attributes & FILE_ATTRIBUTE_DIRECTORY ? "the folder " : "the file ") + name +
           " here is no serial port";
}

}  // namespace

void CPortHandle::PauseAfterClose() { Sleep(kClosePauseMs); }

std::unique_ptr<CPortHandle> CPortHandle::Open(const std::string& cleanedName, SOpenError& error)
{
    if (cleanedName.empty()) {
        error.kind = OpenFailure::NotFound;
        return nullptr;
    }
    // The \\.\ prefix is what makes COM10 and above open at all.
    const std::wstring device = L"\\\\.\\" + Utf8ToWide(cleanedName);
    HANDLE h = CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0 /* exclusive */, nullptr, OPEN_EXISTING,
                           0 /* synchronous */, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            error.kind = OpenFailure::NotFound;
            error.systemText = NotFoundDetail(cleanedName);
            break;
        // A COM port another handle holds answers "access denied".
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION: error.kind = OpenFailure::InUse; break;
        default:
            error.kind = OpenFailure::Other;
            error.systemText = SystemErrorText(code);
            break;
        }
        return nullptr;
    }
    // A name that opens something other than a comm device (NUL, a file)
    // has no comm state: no line settings could ever be refused there.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(h, &dcb)) {
        CloseHandle(h);
        error.kind = OpenFailure::NotSerial;
        return nullptr;
    }
    std::unique_ptr<CPortHandle> port(new CPortHandle(reinterpret_cast<intptr_t>(h)));
    // Windows has no call that lowers an adapter's latency for one handle;
    // the driver's setting can only be read, and the operator told.
    port->m_latency.advice = AdapterLatencyAdvice(*MakeWin32RegistryReader(), cleanedName);
    return port;
}

CPortHandle::~CPortHandle() { CloseHandle(H(m_os)); }

bool CPortHandle::SetLine(const SLineSettings& line)
{
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(H(m_os), &dcb)) return false;
    // Only these four: flow control and the rest stay as the driver has them.
    dcb.BaudRate = static_cast<DWORD>(line.baud);
    dcb.ByteSize = line.dataBits;
    dcb.Parity = ParityCode(line.parity);
    dcb.StopBits = StopBitsCode(line.stopBits);
    return SetCommState(H(m_os), &dcb) != 0;
}

bool CPortHandle::QueryLine(SLineSettings& line) const
{
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(H(m_os), &dcb)) return false;
    line.baud = static_cast<int32_t>(dcb.BaudRate);
    line.dataBits = dcb.ByteSize;
    switch (dcb.Parity) {
    case ODDPARITY: line.parity = Parity::Odd; break;
    case EVENPARITY: line.parity = Parity::Even; break;
    case MARKPARITY: line.parity = Parity::Mark; break;
    case SPACEPARITY: line.parity = Parity::Space; break;
    default: line.parity = Parity::None; break;
    }
    switch (dcb.StopBits) {
    case ONE5STOPBITS: line.stopBits = StopBits::OneAndHalf; break;
    case TWOSTOPBITS: line.stopBits = StopBits::Two; break;
    default: line.stopBits = StopBits::One; break;
    }
    return true;
}

void CPortHandle::SetQueueSizes(uint32_t inputBytes, uint32_t outputBytes)
{
    SetupComm(H(m_os), inputBytes, outputBytes);
}

bool CPortHandle::GetTimeouts(SCommTimeouts& timeouts) const
{
    COMMTIMEOUTS t{};
    if (!GetCommTimeouts(H(m_os), &t)) return false;
    timeouts = {t.ReadIntervalTimeout, t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant,
                t.WriteTotalTimeoutMultiplier, t.WriteTotalTimeoutConstant};
    return true;
}

bool CPortHandle::SetTimeouts(const SCommTimeouts& timeouts)
{
    COMMTIMEOUTS t{timeouts.readIntervalMs, timeouts.readTotalMultiplierMs, timeouts.readTotalConstantMs,
                   timeouts.writeTotalMultiplierMs, timeouts.writeTotalConstantMs};
    return SetCommTimeouts(H(m_os), &t) != 0;
}

void CPortHandle::PurgeInput() { PurgeComm(H(m_os), PURGE_RXCLEAR); }

void CPortHandle::PurgeOutput() { PurgeComm(H(m_os), PURGE_TXCLEAR); }

void CPortHandle::ClearErrors()
{
    DWORD errors = 0;
    COMSTAT status{};
    ClearCommError(H(m_os), &errors, &status);
}

bool CPortHandle::Write(const uint8_t* data, uint32_t count, uint32_t& written)
{
    DWORD n = 0;
    const BOOL ok = WriteFile(H(m_os), data, count, &n, nullptr);
    written = n;
    if (!ok) m_lost = m_lost || MeansGone(GetLastError());
    return ok != 0;
}

bool CPortHandle::SetControlLine(ControlLine line, bool asserted, std::string& failure)
{
    const DWORD function = line == ControlLine::Dtr ? (asserted ? SETDTR : CLRDTR) : (asserted ? SETRTS : CLRRTS);
    if (EscapeCommFunction(H(m_os), function)) return true;
    const DWORD code = GetLastError();
    m_lost = m_lost || MeansGone(code);
    failure = SystemErrorText(code);
    return false;
}

bool CPortHandle::GetModemStatus(SModemStatus& status, std::string& failure)
{
    DWORD bits = 0;
    if (!GetCommModemStatus(H(m_os), &bits)) {
        const DWORD code = GetLastError();
        m_lost = m_lost || MeansGone(code);
        failure = SystemErrorText(code);
        return false;
    }
    status.dsr = (bits & MS_DSR_ON) != 0;
    status.cts = (bits & MS_CTS_ON) != 0;
    status.dcd = (bits & MS_RLSD_ON) != 0;
    status.ri = (bits & MS_RING_ON) != 0;
    return true;
}

ReadResult CPortHandle::ReadByte(uint8_t& byte)
{
    DWORD n = 0;
    if (!ReadFile(H(m_os), &byte, 1, &n, nullptr)) {
        m_lost = m_lost || MeansGone(GetLastError());
        return ReadResult::Failed;
    }
    if (n == 1) return ReadResult::Byte;
    // Some drivers (and Wine, for a pseudo-terminal that lost its far end)
    // report a vanished device to ReadFile as a quiet line; the port's error
    // state tells the two apart, so a run does not wait out every read.
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(H(m_os), &errors, &status)) {
        const DWORD error = GetLastError();
        if (MeansGone(error)) {
            m_lost = true;
            return ReadResult::Failed;
        }
    }
    return ReadResult::Timeout;
}

}  // namespace vantix
