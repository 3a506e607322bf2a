#pragma once
// CUpdateRun: one update run, from the press of the button to the result
// line, on a worker thread of its own: the PORT text, the image's load and
// checks, the reset, the link, erase, data and stop. The dialog and the
// vantix command are two front ends around it: the operator's choices go in
// as one value, the outcome comes out as one value, and everything the run
// says goes through its IOperatorOutput. The packets themselves are the
// exchange's (packet_exchange.h).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "image/image_load.h"
#include "protocol/frame.h"
#include "protocol/operator_output.h"
#include "protocol/packet_exchange.h"
#include "protocol/reset_sequence.h"
#include "protocol/run_settings.h"
#include "serial/rs_com.h"

namespace vantix {

// Where a run is; front ends read it to say what they wait for.
enum class RunStage : uint8_t { Idle, Loading, Link, Erase, Data, Stop };
const char* RunStageName(RunStage stage);

// An image loaded and checked once for the target `portByte` names (a
// station's whole shift): a run given it shows that load's steps and sends
// exactly its bytes, and never reads the file again.
struct SPinnedImage {
    uint8_t portByte = 0;
    SImageLoad load;
    uint32_t crc = 0;  // of load.data, as the log shows it
};

// The image at `path` loaded and checked for the first byte of `portText`,
// quietly: each run given it shows the load. Null when the PORT text or the
// image is refused, and then the load is shown on `output` as a run would
// show it, refusal and all.
// `fileFailure`, if given, receives why the file could not be opened or read;
// `refusal` the image's refusal as the log says it ("STM *.bin end format err !").
std::shared_ptr<const SPinnedImage> PinImage(const std::string& path, const std::string& portText, bool adminMode,
                                             const FwKey& key, IOperatorOutput& output,
                                             std::string* fileFailure = nullptr, std::string* refusal = nullptr);

// What the operator chose for one run. The run takes a copy when it starts,
// so that a window's edits during the run cannot reach its worker.
struct SRunChoices {
    std::string portText = "A1";  // target-port bytes in hexadecimal
    std::string path;             // the image file (UTF-8)
    bool adminMode = false;       // the boot loader image (A0) may be named
    bool debugMode = true;        // failing codes are decoded into the log
    // How DTR and RTS bring the device into its boot loader: the steps before
    // the link go out once the image has passed its checks, those after it
    // once the link has succeeded. None by default.
    SResetSequence reset;
    SRunTiming timing;
    // Set: the image to send, in place of loading `path`.
    std::shared_ptr<const SPinnedImage> pinned;
};

// The image as the run loaded and checked it, as far as the checks got.
struct SRunImage {
    bool loaded = false;         // it passed the checks; these bytes are the ones sent
    bool encrypted = false;      // the bytes go out unchanged (else encrypted per block)
    uint32_t startAddr = 0;      // MCU image start, as an offset in the flash window
    int32_t end = 0;             // MCU image end from its region trailer; -1 after a failed check
    uint32_t size = 0;           // the file's length (of the flat image, for Intel HEX and S-records)
    uint32_t crc = 0;            // of the bytes loaded, as the log shows it
    ImageFileFormat format = ImageFileFormat::Raw;
    // Why the file could not be opened or read, naming it, when the load
    // refused it with "Open file err !"; for a front end to tell beside it.
    std::string fileFailure;
};

struct SRunOutcome {
    bool succeeded = false;
    bool refused = false;       // the PORT text or the image was refused: no byte went out
    bool linkTimedOut = false;  // the boot loader did not complete the link within linkTimeoutMs
    bool stopped = false;       // a stop request ended it
    RunStage stage = RunStage::Idle;  // where it ended (the failing step, or Stop after success)
    SAck failure;               // the failing step's result
    uint32_t failedPacket = 0;  // in the data stage: the 1-based number of the packet that failed
    uint32_t elapsedMs = 0;     // the whole run, as the log's "Spend time"
    // From the run's start until the boot loader answered the link (a
    // station's wait for its board); 0 when it never did.
    uint32_t linkedAfterMs = 0;
    uint64_t bytesSent = 0;     // image bytes acknowledged by the boot loader
    uint8_t portByte = 0;       // the first target-port byte; 0 when the PORT text was refused
    SRunImage image;
};

class CUpdateRun {
public:
    explicit CUpdateRun(IOperatorOutput& output, SSettings settings = {});
    ~CUpdateRun();
    CUpdateRun(const CUpdateRun&) = delete;
    CUpdateRun& operator=(const CUpdateRun&) = delete;

    // The serial port of the runs: opened by the front end before a run
    // starts, closed by the run at its end.
    CRsCom& Port() { return m_com; }
    const CRsCom& Port() const { return m_com; }

    // Starts the worker on the opened port with the operator's choices. False
    // (nothing started) while an earlier run's worker has not ended.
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
    // The bytes the last run loaded and checked, exactly as the file held
    // them; empty when the image was refused. Read it after WaitForRun.
    const std::vector<uint8_t>& ImageData() const;

    // While a run is under way, for a front end's display: whether it goes
    // on, its step, and the answer awaited (what it answers, how long it has
    // been awaited and may still be; command 0 while none is).
    bool Running() const { return m_running; }
    RunStage Stage() const { return m_stage; }
    SLongWait CurrentWait() const { return m_exchange.CurrentWait(); }

    // Whether a boot loader on the opened port answers the first link packet
    // of the last run's target bytes within listenMs, the run's reset steps
    // before the link driven first (quietly) and both lines released after,
    // so that a board that went on to its application is seen as well and no
    // board is held in reset meanwhile. A station takes the next board only
    // once this fails for a while.
    bool BootLoaderAnswers(uint32_t listenMs);

    // Called on the worker at the end of every run, before the port closes:
    // the front end puts its controls back into the idle state.
    void OnRunEnd(std::function<void()> callback) { m_onRunEnd = std::move(callback); }
    // Called on the worker as its very last use of this object: from then
    // on a front end may join it without waiting on a worker that waits on it.
    void OnWorkerExit(std::function<void()> callback) { m_onWorkerExit = std::move(callback); }
    // How the run drives DTR and RTS: the channel's SetControlLine unless
    // set (a test records the steps here).
    void DriveLinesWith(std::function<bool(ControlLine line, bool asserted)> drive) { m_setControlLine = std::move(drive); }

    // The whole run on the calling thread (the soak, the fuzzer): as the
    // worker does it, with these choices, on the opened port.
    void RunUpdate(const SRunChoices& choices);

    const SSettings& Settings() const { return m_settings; }

private:
    // The worker's procedure.
    static uint32_t UpdateThreadProc(CUpdateRun* run);
    void Choose(const SRunChoices& choices);
    void Run();
    // Its steps from the PORT text to the stop, without the header, the
    // port's close and the result line: true when the update succeeded.
    bool RunSteps();
    // The PORT text as target-port bytes into m_portBytes; false when refused.
    bool TakePortBytes();
    // Loads and checks the image for the target the first byte names, shows
    // what the load says, and keeps what it found.
    bool LoadFirmware();
    SAck SendImageData();
    // One part of the reset sequence. A line the port cannot drive ends the
    // sequence for the rest of the run with a warning; the link goes on.
    void DriveResetSteps(const std::vector<SResetStep>& steps, bool afterLink);
    // The same without a word to the operator, for a station's look at its
    // fixture; false when a line could not be driven.
    bool DriveResetStepsQuietly(const std::vector<SResetStep>& steps);
    bool DriveLine(ControlLine line, bool asserted);
    // Waits, in slices so that a stop request ends it; false when stopped.
    bool PauseUnlessStopped(uint32_t ms);

    // Output, printf-style where the texts have arguments.
    void AddLog(const char* format, ...) VANTIX_PRINTF(2, 3);
    // A modal message; afterwards the progress display is normal and empty.
    void ShowMsg(MessageKind kind, const char* format, ...) VANTIX_PRINTF(3, 4);

    IOperatorOutput& m_output;
    const SSettings m_settings;
    CRsCom m_com;
    // Set while a run is under way; clearing it is the stop request.
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<RunStage> m_stage{RunStage::Idle};
    CPacketExchange m_exchange{m_com, m_output, m_settings, m_running};

    SRunChoices m_choices;
    uint8_t m_portBytes[kMaxLinkBytes] = {};
    size_t m_portByteCount = 0;
    // What the loads found. Kept from run to run where a load of another
    // kind leaves them (the MCU start), as the window's attributes are.
    SRunImage m_image;
    // Shared with a pinned image: sixteen ports of a station hold one copy.
    std::shared_ptr<const std::vector<uint8_t>> m_imageData;

    uint32_t m_startTick = 0;
    uint32_t m_endTick = 0;
    bool m_resetRefused = false;  // this run's port could not drive a line
    uint64_t m_bytesSent = 0;
    SRunOutcome m_outcome;

    std::function<bool(ControlLine line, bool asserted)> m_setControlLine;
    std::function<void()> m_onRunEnd;
    std::function<void()> m_onWorkerExit;
    std::thread m_worker;
    std::atomic<bool> m_workerActive{false};
};

}  // namespace vantix
