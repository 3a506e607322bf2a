#pragma once
// CPortHandle: one open serial device, the OS side of CRsCom. One definition
// per platform: port_handle_win32.cpp (Win32 comm API) and
// port_handle_posix.cpp (termios, poll).

#include <cstdint>
#include <memory>
#include <string>

#include "serial/rs_com.h"

namespace vantix {

// How long the channel waits after closing a port.
inline constexpr uint32_t kClosePauseMs = 100;

class CPortHandle {
public:
    // Why an open failed; systemText only for OpenFailure::Other.
    struct SOpenError {
        OpenFailure kind = OpenFailure::None;
        std::string systemText;
    };
    // Opens the device for reading and writing, exclusively and for
    // synchronous use; null when that fails, with the reason in `error`.
    static std::unique_ptr<CPortHandle> Open(const std::string& cleanedName, SOpenError& error);
    // The pause after a close, before the port is opened again: a driver
    // needs a moment to let go of a device. The in-memory line's clock takes
    // it without a real wait.
    static void PauseAfterClose();
    ~CPortHandle();
    CPortHandle(const CPortHandle&) = delete;
    CPortHandle& operator=(const CPortHandle&) = delete;

    // Reads the device's current settings, changes baud rate, data bits,
    // parity and stop bits, and writes them back.
    bool SetLine(const SLineSettings& line);
    bool QueryLine(SLineSettings& line) const;
    void SetQueueSizes(uint32_t inputBytes, uint32_t outputBytes);
    bool GetTimeouts(SCommTimeouts& timeouts) const;
    bool SetTimeouts(const SCommTimeouts& timeouts);
    void PurgeInput();
    void PurgeOutput();
    void ClearErrors();
    // One synchronous write bounded by the write time-outs. False when the
    // write failed; `written` tells how many bytes went out.
    bool Write(const uint8_t* data, uint32_t count, uint32_t& written);
    ReadResult ReadByte(uint8_t& byte);
    bool Lost() const { return m_lost; }
    // Asserts or releases DTR or RTS; false, and the system's text in
    // `failure`, when the device cannot.
    bool SetControlLine(ControlLine line, bool asserted, std::string& failure);
    bool GetModemStatus(SModemStatus& status, std::string& failure);

    // What the open found out about the adapter's latency: advice for the
    // operator (a latency timer set high), and a trace (a refused request
    // for low latency). Empty when there is nothing to say.
    const std::string& LatencyAdvice() const { return m_latency.advice; }
    const std::string& LatencyTrace() const { return m_latency.trace; }

private:
    explicit CPortHandle(intptr_t os) : m_os(os) {}

    intptr_t m_os;                // file descriptor or HANDLE
    SCommTimeouts m_timeouts{};   // kept here where the OS has no such notion
    bool m_lost = false;
    struct SLatency {
        std::string advice;
        std::string trace;
        bool lowLatencySet = false;  // the open switched the driver to low latency: undo on close
    } m_latency;
};

}  // namespace vantix
