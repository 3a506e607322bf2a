#pragma once
// CUpdateRun: the context of one update run and its operations. The dialog
// and the vantix command are two front ends around it; it tells the operator
// everything through its IOperatorOutput.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <string_view>
#include <vector>

#include "image/image_load.h"
#include "protocol/operator_output.h"
#include "protocol/reset_sequence.h"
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

// What a boot loader's failing code means, in words, for the target the
// first target-port byte names.
std::string AckCodeMeaning(uint8_t code, uint8_t portByte);

struct SAck {
    uint8_t code = kAckNone;
    AckSource source = AckSource::NoAnswer;
    // True only for a real acknowledgement carrying `expected`.
    bool Is(uint8_t expected) const { return source == AckSource::Device && code == expected; }
};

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
};

// How often a packet goes out before its exchange gives up.
inline constexpr uint32_t kPacketTries = 3;

// Where a run is; front ends read it to say what they wait for.
enum class RunStage : uint8_t { Idle, Loading, Link, Erase, Data, Stop };
const char* RunStageName(RunStage stage);

// The answers one packet may still have on their way. The wire protocol has
// no sequence numbers: a byte is the answer to the packet just sent only if
// no answer to an earlier packet can still arrive.
struct SAnswersInFlight {
    uint32_t writes = 0;     // times the packet went out
    uint32_t answers = 0;    // acknowledgement bytes (valid ones) read for it
    uint32_t lastWriteMs = 0;
    uint32_t windowMs = 0;   // an answer in time comes within this long of its write: the read wait and the wire
    uint32_t horizonMs = 0;  // a late one within this long, or not at all
    bool Outstanding() const { return answers < writes; }
};

// What the operator chose for one run. The run takes a copy when it starts,
// so that a window's edits during the run cannot reach its worker.
struct SRunChoices {
    std::string portText = "A1";
    std::string path;
    bool adminMode = false;
    bool debugMode = true;
    SResetSequence reset;
};

struct SRunOutcome {
    bool succeeded = false;
    bool refused = false;    // the PORT text or the image was refused: no byte went out
    bool linkTimedOut = false;  // the boot loader did not complete the link within linkTimeoutMs
    bool stopped = false;       // a stop request ended it
    RunStage stage = RunStage::Idle;  // where it ended (the failing step, or Stop after success)
    SAck failure;               // the failing step's result
    uint32_t failedPacket = 0;  // in the data stage: the 1-based number of the packet that failed
    uint32_t elapsedMs = 0;  // from link to stop, as the log's "Spend time"
    uint64_t bytesSent = 0;  // image bytes acknowledged by the boot loader
};

class CUpdateRun {
public:
    explicit CUpdateRun(IOperatorOutput& output, SSettings settings = {});
    ~CUpdateRun();
    CUpdateRun(const CUpdateRun&) = delete;
    CUpdateRun& operator=(const CUpdateRun&) = delete;

    // What the operator chose.
    std::string m_strPort = "A1";  // target-port bytes in hexadecimal
    std::string m_strPath;         // the image file (UTF-8)
    bool m_adminMode = false;      // the boot loader image (A0) may be named
    bool m_debugMode = true;       // failing codes are decoded into the log
    // How DTR and RTS bring the device into its boot loader: the steps before
    // the link go out once the image has passed its checks, those after it
    // once the link has succeeded. None by default.
    SResetSequence m_reset;

    // Set while a run is under way; clearing it is the stop request.
    std::atomic<bool> m_running{false};
    std::atomic<RunStage> m_stage{RunStage::Idle};
    // The packet whose answer is awaited, for a front end that shows a
    // stall: its try (1..3; 0 while none is awaited) and the tick of its
    // first write, that is, since when the run has had no answer.
    std::atomic<uint32_t> m_packetTry{0};
    std::atomic<uint32_t> m_packetSentMs{0};
    CRsCom m_com;

    // Image attributes, set by LoadFirmware.
    uint8_t m_portByte = 0;       // first target-port byte of the run
    bool m_fwEncrypted = false;   // the bytes go out unchanged (else encrypted per block)
    uint32_t m_imageAddr = 0;     // MCU image start, as an offset in the flash window
    int32_t m_imageEnd = 0;       // MCU image end from its region trailer; -1 after a failed check
    uint32_t m_imageSize = 0;     // the file's length (of the flat image, for Intel HEX and S-records)
    ImageFileFormat m_imageFormat = ImageFileFormat::Raw;
    // Why the file could not be opened or read, naming it, when the load
    // refused it with "Open file err !"; for a front end to tell beside it.
    std::string m_imageFileFailure;
    // The bytes that passed the checks, exactly as the file held them. The
    // transfer sends these, so a file rewritten after the load is never sent.
    std::vector<uint8_t> m_imageData;

    uint32_t m_startTick = 0;
    uint32_t m_endTick = 0;

    SRunTiming m_timing;
    // How the run drives DTR and RTS: the channel's SetControlLine unless
    // set (a test records the steps here).
    std::function<bool(ControlLine line, bool asserted)> m_setControlLine;
    // Called on the worker at the end of every run, before the port closes:
    // the front end puts its controls back into the idle state.
    std::function<void()> m_onRunEnd;
    // Called on the worker as its very last use of this object: from then
    // on a front end may join it without waiting on a worker that waits on it.
    std::function<void()> m_onWorkerExit;

    // Starts the worker on a port the caller has opened. False (nothing
    // started) while an earlier run's worker has not ended.
    bool StartRun();
    // The same, with the operator's choices copied into the run first.
    bool StartRun(const SRunChoices& choices);
    // The operator's stop request: the worker notices it within one read time-out.
    void RequestStop()
    {
        m_stopRequested = true;
        m_running = false;
    }
    // Waits for the worker of the last run to end.
    void WaitForRun();
    bool IsRunActive() const { return m_workerActive; }
    // The last run's outcome; read it after WaitForRun.
    SRunOutcome Outcome() const { return m_outcome; }

    // The worker's procedure: one whole update run on the opened port.
    static uint32_t UpdateThreadProc(CUpdateRun* run);
    // The same run on the calling thread (the caller sets m_running).
    void RunUpdate();
    // Its steps from the link to the stop, without the header, the port's
    // close and the result line: true when the update succeeded.
    bool RunSteps();

    // The packet exchange, the link and the transfer.
    SAck SendCmd(const uint8_t* frame, size_t frameLength, uint32_t readAttempts);
    void ReportAck(const SAck& ack);
    SAck LinkDevice();
    // Whether a boot loader on the opened port answers the first link packet
    // within listenMs. A station takes the next board only once this fails
    // for a while: a board still in its boot loader has not been pulled and
    // must not be counted as the next one. With a reset sequence, its steps
    // before the link go first (quietly), so that a board that went on to its
    // application is seen as well, and both lines are released after it, so
    // that no board is held in reset while the station waits.
    bool BootLoaderAnswers(uint32_t listenMs);
    SAck SendImageData();

    // Loads and checks the image file (image/image_load.h) for the target
    // whose port byte is given, shows what the load says, and keeps what it
    // found in the attributes above.
    bool LoadFirmware(uint8_t portByte);

    // The PORT text as target-port bytes: the count (1..10) written to
    // bytes[0..9], or 0 when the text is refused.
    size_t ParsePortBytes(std::string text, uint8_t* bytes);

    // Output, printf-style where the texts have arguments.
    void AddLog(const char* format, ...) VANTIX_PRINTF(2, 3);
    void AppendLogText(std::string_view text);
    // A modal message; afterwards the progress display is normal and empty.
    void ShowMsg(MessageKind kind, const char* format, ...) VANTIX_PRINTF(3, 4);
    void ConsoleTrace(std::string_view text);
    void SetStatus(std::string_view text);

    const SSettings& Settings() const { return m_settings; }
    IOperatorOutput& Output() { return m_output; }

private:
    // One read of the exchange; false when the port has failed for good.
    ReadResult ReadAck(uint8_t& byte);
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
    void SetReadConstant(uint32_t ms);
    // One part of the reset sequence. A line the port cannot drive ends the
    // sequence for the rest of the run with a warning; the link goes on.
    void DriveResetSteps(const std::vector<SResetStep>& steps, bool afterLink);
    // The same without a word to the operator, for a station's look at its
    // fixture; false when a line could not be driven.
    bool DriveResetStepsQuietly(const std::vector<SResetStep>& steps);
    bool DriveLine(ControlLine line, bool asserted);
    // Waits, in slices so that a stop request ends it; false when stopped.
    bool PauseUnlessStopped(uint32_t ms);
    // A port that was never opened, or whose device went away, fails every
    // call from now on.
    bool PortGone() const { return !m_com.IsOpen() || m_com.IsLost(); }

    IOperatorOutput& m_output;
    SSettings m_settings;
    std::thread m_worker;
    std::atomic<bool> m_workerActive{false};
    SRunOutcome m_outcome;
    SAnswersInFlight m_inFlight;
    uint32_t m_lineBaud = 0;  // of the open port, for the wire time of a frame; 0 unknown
    bool m_refused = false;
    bool m_linkTimedOut = false;
    bool m_resetRefused = false;  // this run's port could not drive a line
    std::atomic<bool> m_stopRequested{false};
    uint64_t m_bytesSent = 0;
};

}  // namespace vantix
