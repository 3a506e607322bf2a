#pragma once
// CSimEngine: the boot loader's side of the wire protocol, without any I/O.
// The device feeds it the bytes it received with the time they came and
// carries out the actions it gets back (answers, pauses, closing the line).
//
// Answer codes for protocol misuse and for images the device will not take
// (the boot loader's own choice; the host only reports them):
//   code 1 (E1, "tag")  a command out of order: erase before a complete link,
//                       data before erase, a link hop that does not continue
//                       the link under way, a stop with no session
//   code 2 (D2, "crc")  a bad check byte; the frame is not looked at further
//   code 3 (C3, "len")  a length the command does not allow: erase not 8,
//                       stop not 1, link 0 or more than 10, data 0 or more
//                       than 128, or data beyond the erased size
//   code 4 (B4, "val")  a stop packet whose payload is not FF
//   code 10 (5A, "mcu code")  with SSimOptions::checkVectorTable, MCU
//                       targets: a first data packet that, decrypted, does
//                       not begin with a vector table; it is not stored
//   code 15 (0F, "write add")  MCU targets: an erase that does not fit the
//                       4 MiB flash window (its start or start + size
//                       beyond it); nothing is erased
// A complete link hop, an erase and a data packet are answered with code 0,
// the stop packet with code 8.

#include <cstdint>
#include <string>
#include <vector>

#include "sim/sim_options.h"

namespace vantix {

struct SSimSession {
    std::vector<uint8_t> portBytes;  // as the first link packet carried them
    uint8_t target = 0;              // the first target-port byte
    bool linked = false;             // every hop acknowledged
    bool erased = false;
    uint32_t eraseStart = 0;
    uint32_t eraseSize = 0;
    std::vector<uint8_t> image;      // the data received, decrypted where the target takes it encrypted
                                     // (an MCU's also in the flash window, from eraseStart on)
    uint32_t dataPackets = 0;        // data packets stored
    bool ended = false;              // a stop packet ended it
};

struct SSimReport {
    SSimSession session;      // the last session
    // On a line of boards, the last session of each board that has left
    // the line, in order; the board on the line now is in `session`.
    std::vector<SSimSession> boardsDone;
    // The MCU's flash window, across the sessions of the board on the line:
    // what it held when it came (SSimOptions::flashHeld), with every MCU
    // erase and the data stored after it.
    SSimFlash flash;
    uint32_t sessions = 0;    // sessions begun (a first link hop each)
    uint32_t framesReceived = 0;
    uint32_t tornFrames = 0;  // frames started and given up after a gap
    uint32_t stopsReceived = 0;
    // One line per frame received, in uppercase hexadecimal with spaces: "01 A1 01 A1".
    std::vector<std::string> transcript;
    bool vanished = false;
    // Frames that came while an answer to a different frame was still to be
    // sent (late answers): the host did not wait for an answer on its way.
    uint32_t overtakingFrames = 0;
    // Link packets that came after a session had gone on past its link
    // without a stop: the host gave up on that run and began another.
    uint32_t abandonedRuns = 0;
};

struct SSimAction {
    enum class Kind {
        Write,         // bytes to the host
        Delay,         // wait delayUs before the next action
        Close,         // the line goes away; nothing follows
        EndlessNoise,  // damaged bytes about every millisecond until the line closes
        SessionEnded,  // a stop ended the session: its image is final
    } kind = Kind::Write;
    std::vector<uint8_t> bytes;
    uint64_t delayUs = 0;
};

using SimActions = std::vector<SSimAction>;

class CSimEngine {
public:
    explicit CSimEngine(SSimOptions options);

    // Bytes received at nowUs (microseconds on any monotonic clock). A
    // partial frame older than the frame gap is given up first.
    SimActions Feed(const uint8_t* bytes, size_t count, uint64_t nowUs);
    // No bytes came: sends the late answers that are due and gives up a
    // partial frame once the gap has passed.
    SimActions Tick(uint64_t nowUs);
    // When Tick next has something to do; 0 when nothing is pending.
    uint64_t DeadlineUs() const;

    const SSimReport& Report() const { return m_report; }
    // Answers held back (late=MS) that have not been sent yet.
    bool LateAnswersPending() const { return !m_late.empty(); }
    bool Closed() const { return m_closed; }
    bool Noisy() const { return m_endlessNoise; }

    // The wire time of `bytes` bytes at baud bits per second, 11 bits a byte.
    static uint64_t WireTimeUs(size_t bytes, uint32_t baud);
    // When an adapter with a free-running latency timer of periodMs passes
    // on a byte that reached it at atUs: the first tick at or after atUs
    // (atUs itself when periodMs is 0).
    static uint64_t NextTimerTickUs(uint64_t atUs, uint32_t periodMs);

private:
    void ExpireGap(uint64_t nowUs);
    // A whole frame from the parse buffer; afterPreamble tells whether the
    // link preamble came right before it.
    void OnFrame(const std::vector<uint8_t>& frame, bool afterPreamble, SimActions& actions);
    // The code the frame gets, its effects done; -1 for a frame that gets no answer.
    int Process(const std::vector<uint8_t>& frame, bool afterPreamble, bool& sessionEnded);
    int ProcessLink(const uint8_t* payload, size_t n, bool afterPreamble);
    int ProcessErase(const uint8_t* payload, size_t n);
    int ProcessData(const uint8_t* payload, size_t n);
    int ProcessStop(const uint8_t* payload, size_t n, bool& sessionEnded);
    const SSimFault* FaultFor(uint32_t packet) const;
    // Late answers due by nowUs, in the order they fall due.
    void ReleaseDue(uint64_t nowUs, SimActions& actions);

    SSimOptions m_options;
    SSimReport m_report;
    std::vector<uint8_t> m_pending;   // bytes of a preamble or frame not yet complete
    bool m_afterPreamble = false;     // the preamble has just come
    uint64_t m_lastByteUs = 0;
    bool m_haveSession = false;
    size_t m_linkRemaining = 0;       // hops still to acknowledge
    size_t m_lastHopLength = 0;       // length of the hop last acknowledged
    bool m_closed = false;
    bool m_endlessNoise = false;
    bool m_pastLink = false;  // the session has had frames after its link, and no stop

    struct SLateAnswer {
        uint64_t dueUs;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> frame;  // what it answers
    };
    std::vector<SLateAnswer> m_late;  // in the order they fall due
};

}  // namespace vantix
