#pragma once
// CRsCom: the one serial channel of an update run. It opens a port with the
// line settings, queue sizes and time-outs the boot loader expects, writes
// frames, and offers the few reads the protocol makes. The OS handle stays
// inside (serial/port_handle_*.cpp); nothing outside serial/ touches it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/console_trace.h"

namespace vantix {

// The port's read and write time-outs, as Windows models them, in milliseconds.
struct SCommTimeouts {
    uint32_t readIntervalMs = 0;
    uint32_t readTotalMultiplierMs = 0;
    uint32_t readTotalConstantMs = 0;
    uint32_t writeTotalMultiplierMs = 0;
    uint32_t writeTotalConstantMs = 0;
};

enum class Parity : uint8_t { None, Odd, Even, Mark, Space };
enum class StopBits : uint8_t { One, OneAndHalf, Two };

struct SLineSettings {
    int32_t baud = 115200;
    uint8_t dataBits = 8;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    bool operator==(const SLineSettings&) const = default;
};

// The line the boot loader speaks: 8 data bits, no parity, two stop bits.
constexpr SLineSettings BootLoaderLine(int32_t baud) { return SLineSettings{baud, 8, Parity::None, StopBits::Two}; }

enum class ReadResult { Byte, Timeout, Failed };

// The adapter's modem-control outputs that boards use for reset and boot pins.
enum class ControlLine : uint8_t { Dtr, Rts };

// The adapter's modem-status inputs; a fixture may wire one to a switch that
// a board in place closes. True is the line's active level.
struct SModemStatus {
    bool dsr = false;
    bool cts = false;
    bool dcd = false;
    bool ri = false;
};

// Why the last OpenPort failed, so that the operator is told what to do.
enum class OpenFailure {
    None,             // the last open succeeded, or none was tried
    NotFound,         // no such device
    InUse,            // another program (or another channel) holds it
    NotSerial,        // the name opens something that is no serial device (a file, /dev/null, NUL)
    SettingsRefused,  // the device is there but did not take the line settings
    Other,            // anything else; the system's own text tells
};

// Receives the channel's diagnostic traces (no window shows them).
using TraceSink = std::function<void(const SConsoleTrace& trace)>;

// The nine rates the line runs at; anything else becomes 115200.
int32_t SupportedBaud(int32_t baud);
// OpenPort's selectors mapped to line settings (parity 0..4, byte size 0..4, stop bits 0..2).
SLineSettings LineSettingsFor(int32_t baud, int16_t paritySelector, int16_t byteSizeSelector, int32_t stopBitsSelector);
// Strips white space at both ends, then deletes every space left inside.
std::string CleanPortName(std::string name);

class CPortHandle;

class CRsCom {
public:
    explicit CRsCom(TraceSink trace = {});
    virtual ~CRsCom();
    CRsCom(const CRsCom&) = delete;
    CRsCom& operator=(const CRsCom&) = delete;

    // 1 when the port is open and fully configured, 0 otherwise (and closed;
    // LastOpenFailure tells why).
    int32_t OpenPort(std::string name, int32_t baud, int16_t parity, int16_t byteSize, int32_t stopBits);
    // The same with the line settings as one value (its baud rate taken only
    // from the nine the line runs at, as above).
    int32_t OpenPort(std::string name, const SLineSettings& line);
    OpenFailure LastOpenFailure() const { return m_openFailure; }
    // The reason for the operator: "not found" (with what is there instead,
    // where a file of the name is), "in use by another program",
    // "not a serial device", "the port refused the line settings", or the
    // system's text. Empty after an open that succeeded.
    std::string OpenFailureText() const;
    // Advice for the operator about the port the last OpenPort opened: a USB
    // adapter whose latency timer holds answers back (Windows). Empty when
    // there is none; the engine never shows it, the front end does.
    const std::string& LatencyAdvice() const { return m_latencyAdvice; }
    // Writes at most 256 bytes in one synchronous write; the count written
    // when all of them went out, 0 otherwise.
    uint32_t WritePort(const uint8_t* data, uint32_t count);
    void ClosePort();
    bool IsOpen() const;
    // Counts the opens that succeeded: a port opened again may carry what an
    // earlier session (another program, killed a moment ago) left on the line.
    uint32_t OpenCount() const { return m_openCount; }

    // One byte, waiting at most readTotalMultiplierMs + readTotalConstantMs;
    // returns as soon as a byte arrives.
    ReadResult ReadByte(uint8_t& byte);
    // Throws away whatever has arrived and not been read.
    void PurgeReceive();
    bool GetTimeouts(SCommTimeouts& timeouts) const;
    bool SetTimeouts(const SCommTimeouts& timeouts);
    // The line settings the open port actually has.
    bool QueryLineSettings(SLineSettings& settings) const;
    // Asserts (true) or releases one of the modem-control outputs, alike on
    // every platform. An asserted line is at its active level, a low pin on
    // the usual adapters. False when no port is open or the device cannot
    // drive the line (a pseudo-terminal); ControlLineFailureText tells why.
    bool SetControlLine(ControlLine line, bool asserted);
    const std::string& ControlLineFailureText() const { return m_controlLineFailure; }
    // Reads the modem-status inputs, alike on every platform. False when no
    // port is open or the device has no such lines (a pseudo-terminal);
    // ControlLineFailureText tells why.
    bool GetModemStatus(SModemStatus& status);
    // True once a write or read has shown that the device is gone
    // (unplugged adapter, closed pseudo-terminal).
    bool IsLost() const;

    void SetTrace(TraceSink trace) { m_trace = std::move(trace); }
    // Sees every byte written to the line (sent) and every byte read from it,
    // for a trace of the wire; none by default.
    using WireTap = std::function<void(bool sent, const uint8_t* bytes, size_t count)>;
    void SetWireTap(WireTap tap) { m_wireTap = std::move(tap); }

private:
    void Trace(const SConsoleTrace& trace);
    void NoteControlLineFailure(std::string failure);

    std::unique_ptr<CPortHandle> m_hCom;  // null whenever no port is open
    TraceSink m_trace;
    OpenFailure m_openFailure = OpenFailure::None;
    WireTap m_wireTap;
    std::string m_openFailureSystemText;  // for OpenFailure::Other
    std::string m_latencyAdvice;
    std::string m_controlLineFailure;  // of the last SetControlLine that failed
    uint32_t m_openCount = 0;
};

}  // namespace vantix
