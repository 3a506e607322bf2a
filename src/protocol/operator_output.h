#pragma once
// Everything an update run tells the operator goes through IOperatorOutput.
// The front ends decide where it lands: the dialog, the terminal, or a
// recorder in the tests. The core never prints.
//
// The threading rule for a window behind this interface: the worker never
// waits for the window thread except in a message box (ShowMessage). Log
// pieces, the status, the progress and the end of a run reach the window
// without the worker waiting for it (the dialog's output keeps them in a
// record the window takes them from), and a front end never joins a worker
// that may be waiting on it.

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/console_trace.h"
#include "protocol/long_wait.h"

#if defined(__MINGW32__)
#define VANTIX_PRINTF(fmt, first) __attribute__((format(gnu_printf, fmt, first)))
#elif defined(__GNUC__)
#define VANTIX_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#define VANTIX_PRINTF(fmt, first)
#endif

namespace vantix {

enum class MessageKind {
    Error,    // a refusal that ends the operator's work
    Warning,  // shown, then the work goes on (the EDID warning)
    Info,     // a notice, such as a mode switch
};

class IOperatorOutput {
public:
    virtual ~IOperatorOutput() = default;

    // One log piece, as given: no line break is added, so a piece without
    // "\r\n" leaves the next one on the same line. Shown at once.
    virtual void Log(std::string_view piece) = 0;
    // Appended to the log text without being shown; it shows with the next piece.
    virtual void AppendLogText(std::string_view text) = 0;
    // A modal message; returns once the operator has dismissed it.
    virtual void ShowMessage(MessageKind kind, std::string_view text) = 0;
    // A diagnostic trace that no window shows, with its English gloss.
    virtual void ConsoleTrace(const SConsoleTrace& trace) = 0;
    // Replaces the status line.
    virtual void SetStatus(std::string_view text) = 0;

    // Progress display. Busy: a moving band instead of a position.
    virtual void ProgressBusy() = 0;
    // Normal display with the range 1..maximum and the position 0 (an empty bar).
    virtual void ProgressRange(uint32_t maximum) = 0;
    // One step forward; a step beyond the maximum is held at the maximum.
    virtual void ProgressStep() = 0;
    virtual void ProgressSetPos(uint32_t position) = 0;

    // A wait for the boot loader's answer that has lasted a few seconds:
    // told once it has, again now and then while it lasts, and once more with
    // `over` set when it ends. Never modal: the run goes on at once.
    virtual void LongWait(const SLongWait& wait) = 0;
};

// Shows nothing: for a caller that wants only the verdict of a load or a
// run, and a base for an output that keeps only a part of what it is told.
class CNullOutput : public IOperatorOutput {
public:
    void Log(std::string_view) override {}
    void AppendLogText(std::string_view) override {}
    void ShowMessage(MessageKind, std::string_view) override {}
    void ConsoleTrace(const SConsoleTrace&) override {}
    void SetStatus(std::string_view) override {}
    void ProgressBusy() override {}
    void ProgressRange(uint32_t) override {}
    void ProgressStep() override {}
    void ProgressSetPos(uint32_t) override {}
    void LongWait(const SLongWait&) override {}
};

// A log piece is at most this many characters; longer formats are cut.
inline constexpr size_t kMaxLogPiece = 1023;

// printf-style formatting into one log piece (bounded as above).
std::string FormatPiece(const char* format, ...) VANTIX_PRINTF(1, 2);
std::string FormatPieceV(const char* format, va_list args) VANTIX_PRINTF(1, 0);

// The progress range for an image: one unit per full 128-byte packet.
constexpr uint32_t ProgressUnits(uint32_t imageSize) { return imageSize / 128; }

}  // namespace vantix
