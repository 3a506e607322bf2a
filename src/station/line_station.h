#pragma once
// A production line's station: one image, pinned when the station starts
// and sent to every board; a station of its own for each port (named, or
// each port that appears and matches); the report, the board logs, the
// serial numbers; and a watch on the image file, whose changes are told
// but never followed. The command and the window each run one, through the
// small ILineFront they fill in.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "station/file_identity.h"
#include "station/line_settings.h"
#include "station/port_station.h"
#include "station/port_watch.h"

namespace vantix::station {

// What a front end gives the station and hears from it. Called on the
// station's threads.
class ILineFront {
public:
    virtual ~ILineFront() = default;
    // The output of the station on `port`: a terminal's lines, a window's tile.
    virtual std::unique_ptr<IStationOutput> PortOutput(const std::string& port) = 0;
    // The port's station is equipped, listed in Ports() and about to start
    // (a wire tap, say).
    virtual void PortReady(SPortStation&) {}
    // News of the whole station as it happens: the image file changed on
    // disk, the report cannot take records, or takes them again.
    virtual void StationNotice(MessageKind kind, const std::string& text) = 0;
    // A board's serial number is asked for: the next one OperatorWord gives
    // goes to it. One port is asked at a time; the next only once this one
    // has its number.
    virtual void SerialWanted(const std::string& port, uint32_t board) = 0;
};

class CLineStation {
public:
    CLineStation(SLineSetup setup, ILineFront& front);
    ~CLineStation();
    CLineStation(const CLineStation&) = delete;
    CLineStation& operator=(const CLineStation&) = delete;

    enum class StartEnd : uint8_t {
        Started,
        TargetRefused,  // the target bytes: every board would be refused
        ImageRefused,   // the image (or its CRC): every board would be refused
        Refused,        // the setup: no port, no log folder, a report that cannot be opened
    };
    // Pins the image (and holds it to the CRC the setup gives), opens the
    // report and starts a station on each port. When it cannot start, `error`
    // says why and no board was touched; a refused image's load, its refusal
    // and what would pass went to `loadOutput` as a run would show them (so
    // a front end tells an ImageRefused nothing more). A refused target or
    // image is an attempt all the same: the report, where one is asked for,
    // gets a refused record for each port the station was to serve.
    StartEnd Start(IOperatorOutput& loadOutput, std::string* error);
    // Called once the image has been read to be pinned, before its file is
    // looked at again (the tests change the file there).
    void OnImageRead(std::function<void()> hook) { m_imageRead = std::move(hook); }
    // The STOP button: every port ends its board (a run stops within one
    // read time-out) and takes no next one.
    void RequestStop();
    bool StopRequested() const { return m_stop; }
    // Every port's station has ended and nothing more will start.
    bool Ended() const;
    // Waits until Ended().
    void Wait();

    // A line of the operator: the next board's serial number, or the word
    // that it is in place. It goes to the port whose turn it is (WordTurn),
    // the only one asked: ports stand in line, the first to ask first. A
    // serial number given while no port waits is kept for the next board
    // (scanned ahead, or fed from a file); a word is dropped: false.
    bool OperatorWord(std::string word);
    // No word will come any more (standard input ended).
    void NoMoreWords();
    // The port the operator's next word goes to; null when none waits.
    SPortStation* WordTurn() const;

    // The ports' stations, in the order they started; each stays put until
    // the station is destroyed.
    std::vector<SPortStation*> Ports() const;
    const SLineSetup& Setup() const { return m_setup; }
    // The pinned image; null before Start or when it was refused.
    const std::shared_ptr<const SPinnedImage>& Pinned() const { return m_pinned; }
    record::CReportSink& Report() { return m_report; }

private:
    // The steps of Start; each sets `why` where it refuses.
    StartEnd CheckSetup(std::string& why) const;
    // A refusal fills in `refused`: its reason and what was read of the image.
    StartEnd PinTheImage(IOperatorOutput& loadOutput, std::string& why, record::SRunRecord& refused);
    void RecordRefusal(IOperatorOutput& loadOutput, record::SRunRecord refused);
    StartEnd MakeLogFolder(std::string& why);
    StartEnd OpenReport(std::string& why);
    void MakePlans();
    std::optional<std::string> AskSerial(SPortStation& station, uint32_t board);
    void AddPort(const std::string& name, bool appeared);
    bool Named(const std::string& port) const;
    // Watches the image file and, with a watch, looks for ports that appear.
    void Watch();
    void LookAtImageFile();

    SLineSetup m_setup;
    ILineFront& m_front;
    std::shared_ptr<const SPinnedImage> m_pinned;
    record::CReportSink m_report;
    COperatorGate m_gate;
    std::atomic<bool> m_stop{false};
    std::function<void()> m_imageRead;
    SStationPlan m_plan;        // for the named ports
    SStationPlan m_appearedPlan;  // for ports that appear
    std::optional<CPortWatch> m_portWatch;

    mutable std::mutex m_portsLock;
    std::vector<std::unique_ptr<SPortStation>> m_ports;

    // The image file as pinned, and as last seen.
    std::optional<SFileStamp> m_pinnedStamp, m_seenStamp;
    bool m_toldChange = false;
    std::thread m_watcher;
    std::atomic<bool> m_watcherDone{false};
};

}  // namespace vantix::station
