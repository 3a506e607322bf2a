#pragma once
// CPacketExchange: the protocol engine. One frame out, one acknowledgement
// byte back: the link handshake over the target-port bytes, SendCmd's tries
// of one packet, and the bookkeeping that keeps every answer in step with
// the packet it answers. The update run is the sequence of steps around it.
//
// The wire protocol has no sequence numbers: a byte is the answer to the
// packet just sent only if no answer to an earlier packet can still arrive.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "protocol/frame.h"
#include "protocol/operator_output.h"
#include "protocol/run_settings.h"
#include "serial/rs_com.h"

namespace vantix {

// Where a result byte came from. The byte alone cannot tell a boot loader's
// answer from a damaged byte or from silence, and success must never be
// read from anything but a real answer.
enum class AckSource : uint8_t {
    Device,    // a valid acknowledgement byte; code is its code
    Damaged,   // a byte whose nibbles do not add up to 15; code is the byte as received
    NoAnswer,  // nothing arrived; code is 8
    Stopped,   // the stop request ended the exchange; code is the last result byte
    PortLost,  // the port failed for good (adapter gone); code is the last result byte
    OutOfStep, // the link drew more answers than it sent packets, again and again; code is the last answer's
};

struct SAck {
    uint8_t code = kAckNone;
    AckSource source = AckSource::NoAnswer;
    // True only for a real acknowledgement carrying `expected`.
    bool Is(uint8_t expected) const { return source == AckSource::Device && code == expected; }
};

// What a boot loader's failing code means, in words, for the target the
// first target-port byte names.
std::string AckCodeMeaning(uint8_t code, uint8_t portByte);

// Read time-outs of the exchange; tests shorten them to keep silence cheap.
struct SRunTiming {
    uint32_t linkReadConstantMs = 100;  // during the link
    uint32_t readConstantMs = 500;      // erase, data and stop
    // How much later than its read time-out (and the wire time of the frame)
    // an answer may still come. Past that it counts as lost: the next packet
    // goes out only when every answer to the one before has come or this
    // much time has passed since its last write.
    uint32_t lateAnswerGraceMs = 1000;
    // How long the link may go unanswered before the run gives up; 0 waits
    // for ever (the window: the operator sees the log and presses STOP).
    uint32_t linkTimeoutMs = 0;
    // The longest one try of the erase waits for its answer, for boards known
    // to erase fast; 0, or more than the protocol's rule (30 reads for each
    // KiB of the image and 30 more), keeps that rule.
    uint32_t eraseTimeoutMs = 0;
    // An answer awaited this long is told (IOperatorOutput::LongWait), and
    // again each longWaitRepeatMs while the wait lasts.
    uint32_t longWaitNoteMs = 5000;
    uint32_t longWaitRepeatMs = 60000;
    // Whether a long wait for the link is told: a station's link waits for
    // the next board, as long as that takes, and its rows say so.
    bool tellLinkWait = true;
};

// How often a packet goes out before its exchange gives up.
inline constexpr uint32_t kPacketTries = 3;

// The answers one packet may still have on their way.
struct SAnswersInFlight {
    uint32_t writes = 0;     // times the packet went out
    uint32_t answers = 0;    // acknowledgement bytes (valid ones) read for it
    uint32_t lastWriteMs = 0;
    uint32_t windowMs = 0;   // an answer in time comes within this long of its write: the read wait and the wire
    uint32_t wireMs = 0;     // of the frame and its answer alone
    uint32_t horizonMs = 0;  // a late one within this long, or not at all
    bool Outstanding() const { return answers < writes; }
};

// How the link ended.
struct SLinkEnd {
    SAck ack;
    bool timedOut = false;  // nothing answered within SRunTiming::linkTimeoutMs
};

class CPacketExchange {
public:
    // `running` is the run's stop flag: cleared, the exchange ends its step.
    CPacketExchange(CRsCom& com, IOperatorOutput& output, const SSettings& settings,
                    const std::atomic<bool>& running);

    SRunTiming& Timing() { return m_timing; }
    // For a new run on the opened port: the line's baud rate, and nothing in flight.
    void Begin();
    // What the code report says about codes 9..15 (by the target kind), and
    // whether failing codes are reported at all; the progress display's range.
    void SetReportContext(uint8_t portByte, bool debugMode, uint32_t progressUnits);

    // The link handshake: the target-port bytes are acknowledged one hop at a
    // time, from the last to the first, each link packet behind the preamble.
    SLinkEnd Link(const uint8_t* portBytes, size_t count);
    // One packet, up to three tries of `readAttempts` reads each. `awaited`
    // names it for a long wait's note (by default, by its command).
    SAck SendCmd(const uint8_t* frame, size_t frameLength, uint32_t readAttempts, const SAwaited& awaited = {});
    // How many reads of the stage after the link fill `ms` (at least one).
    uint32_t ReadAttemptsWithin(uint32_t ms) const;
    // The operator's report of a failing code, with the progress display.
    void ReportAck(const SAck& ack);
    // Whether a boot loader answers one link packet within listenMs.
    bool LinkAnswered(const uint8_t* portBytes, size_t count, uint32_t listenMs);
    // Before the first link on a port just opened: an earlier session (a run
    // killed a moment ago) may still have an answer on its way, which the
    // link would take for its own though no board answered it. Drops what
    // comes until the line has been quiet for a link answer's read time-out
    // and the wire time of the longest frame and its answer; once per open,
    // and by the link itself if not before. A caller with reset steps drains
    // first, so that the link follows the reset at once. `stoppable`: the
    // stop request ends it.
    void DrainAfterOpen(bool stoppable);

    // The answer awaited now, for a front end that shows a stall: what it
    // answers (command 0 while none is awaited), how long it has been
    // awaited and how long it may still be.
    SLongWait CurrentWait() const;
    // A port that was never opened, or whose device went away, fails every
    // call from now on.
    bool PortGone() const { return !m_com.IsOpen() || m_com.IsLost(); }
    void SetReadConstant(uint32_t ms);

private:
    void Log(std::string_view piece) { m_output.Log(piece); }
    // One read of the exchange; a failed read is traced. What arrived
    // behind the byte read is dropped unless the caller keeps it.
    ReadResult ReadAck(uint8_t& byte, bool dropWhatFollows = true);
    // Writes one try of a packet (the link's behind its preamble): what has
    // arrived before it is dropped, and the write is counted in m_inFlight.
    uint32_t WriteFrame(const uint8_t* frame, size_t frameLength, bool withPreamble = false);
    // Before a new packet: waits until the last packet's answers have all
    // come or its horizon has passed, and drops them. Free when nothing was resent.
    void LetLateAnswersLand();
    // Before the answer that ends the link is acted on: listens until the
    // line has been quiet for an answer's window (after a link sent again,
    // until no answer to it can come any more), counting answers. False when
    // more came than link packets went out: the one taken was another
    // session's.
    bool LinkAnswersInStep(bool resent);
    // Reads without a purge until the line has been quiet for an answer's
    // window, not ending before notBeforeMs nor after notAfterMs.
    void ListenForQuiet(uint32_t notBeforeMs, uint32_t notAfterMs);
    // One read without a purge that waits at most waitMs (the stage's read
    // time-outs are in `stage`, when known); a valid answer is counted in m_inFlight.
    ReadResult ListenOnce(const SCommTimeouts* stage, uint32_t waitMs);
    // SendCmd's tries of one packet.
    SAck ExchangePacket(const uint8_t* frame, size_t frameLength, uint32_t readAttempts);
    // The wait for an answer, as CurrentWait and the long-wait notes tell it:
    // it begins (the link, a packet's first write), its end moves as each try
    // starts (mayLastMs from now; kWaitsUntilStopped: none), it ends.
    void BeginWait(const SAwaited& awaited, uint32_t startMs, uint32_t mayLastMs, bool tell);
    void WaitMayLast(uint32_t mayLastMs);
    void EndWait();
    // Between reads: tells a wait that has lasted, now and then.
    void TellLongWait();
    // One read of the stage, as the port's read time-outs bound it.
    uint32_t ReadWaitMs() const;
    // The wire time of `bytes` bytes at the line's baud rate, 11 bits a byte; 0 when it is not known.
    uint32_t WireMs(size_t bytes) const;

    CRsCom& m_com;
    IOperatorOutput& m_output;
    const SSettings& m_settings;
    const std::atomic<bool>& m_running;
    SRunTiming m_timing;
    SAnswersInFlight m_inFlight;
    uint32_t m_lineBaud = 0;  // of the open port, for the wire time of a frame; 0 unknown
    uint32_t m_drainedOpen = 0;  // the port's open count when the line was last drained
    // Drained for the link to come: the device may still be busy with an
    // earlier session's frames, and owe their answers.
    bool m_lineJustDrained = false;
    // The wait, read by a front end's thread as well.
    mutable std::mutex m_waitLock;
    SAwaited m_awaited;
    uint32_t m_waitStartMs = 0;
    uint32_t m_waitEndMs = 0;
    bool m_waitEnds = false;   // false: only a stop ends it
    // Kept by the worker alone: whether this wait is told, and was.
    bool m_tellWait = false;
    bool m_waitTold = false;
    uint32_t m_nextNoteMs = 0;
    uint8_t m_portByte = 0;
    bool m_debugMode = true;
    uint32_t m_progressUnits = 0;
};

}  // namespace vantix
