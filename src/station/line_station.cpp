#include "station/line_station.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "image/image_crc.h"
#include "image/image_load.h"
#include "protocol/port_bytes.h"
#include "serial/port_records.h"
#include "station/refusal_text.h"
#include "station/who_and_where.h"

namespace vantix::station {

namespace {

// How often the watcher looks at the image file and at the port listing.
constexpr auto kWatcherPause = std::chrono::milliseconds(100);
constexpr auto kImageLookEvery = std::chrono::seconds(1);
constexpr auto kPortLookEvery = std::chrono::milliseconds(500);
// Longer than any serial number a label carries: a scanner that runs on.
constexpr size_t kMaxSerialLength = 64;
// The port of a record for a watch that had found none yet.
constexpr const char* kWatchedPorts = "(watch)";

std::string CrcText(uint32_t crc)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(crc));
    return text;
}

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

CLineStation::CLineStation(SLineSetup setup, ILineFront& front) : m_setup(std::move(setup)), m_front(front) {}

CLineStation::~CLineStation()
{
    RequestStop();
    Wait();
}

CLineStation::StartEnd CLineStation::Start(IOperatorOutput& loadOutput, std::string* error)
{
    std::string why;
    record::SRunRecord refused;
    StartEnd end = CheckSetup(why);
    if (end == StartEnd::Started) end = PinTheImage(loadOutput, why, refused);
    if (end == StartEnd::TargetRefused || end == StartEnd::ImageRefused) RecordRefusal(loadOutput, std::move(refused));
    if (end == StartEnd::Started) end = MakeLogFolder(why);
    if (end == StartEnd::Started) end = OpenReport(why);
    if (end != StartEnd::Started) {
        if (error) *error = std::move(why);
        return end;
    }
    MakePlans();
    for (const std::string& name : m_setup.ports) AddPort(name, false);
    m_watcher = std::thread(&CLineStation::Watch, this);
    return StartEnd::Started;
}

CLineStation::StartEnd CLineStation::CheckSetup(std::string& why) const
{
    const bool reportFile = m_setup.report && *m_setup.report != "-";
    const bool ownFile = m_setup.stationFile.has_value();
    if (m_setup.ports.empty() && !m_setup.watch) why = "no port to update boards on";
    else if (!m_setup.logDir.empty() && ownFile && SameFile(m_setup.logDir, *m_setup.stationFile))
        why = "the log folder " + m_setup.logDir + " is the station file itself, not a folder";
    else if (!m_setup.logDir.empty() && !IsFolder(m_setup.logDir) && FileStampOf(m_setup.logDir))
        why = "the log folder " + m_setup.logDir + " is a file, not a folder";
    // Nothing the station writes may land in the image it sends, nor in the file that sets it up.
    else if (reportFile && SameFile(*m_setup.report, m_setup.image))
        why = "the report " + *m_setup.report + " is the image itself: the records would be sent as firmware";
    else if (reportFile && ownFile && SameFile(*m_setup.report, *m_setup.stationFile))
        why = "the report " + *m_setup.report + " is the station file itself: the records would be written into it";
    return why.empty() ? StartEnd::Started : StartEnd::Refused;
}

// The image, read once: every board gets these bytes. Every refusal of it is
// told where a refused image's load is told.
CLineStation::StartEnd CLineStation::PinTheImage(IOperatorOutput& loadOutput, std::string& why,
                                                 record::SRunRecord& refused)
{
    m_pinnedStamp = FileStampOf(m_setup.image);
    std::string fileFailure, imageRefusal;
    m_pinned = PinImage(m_setup.image, m_setup.target, m_setup.adminMode, m_setup.settings.fwKey, loadOutput,
                        &fileFailure, &imageRefusal);
    if (m_imageRead) m_imageRead();
    if (!m_pinned) {
        uint8_t portBytes[kMaxLinkBytes] = {};
        if (ParsePortBytes(m_setup.target, m_setup.adminMode, [](const char*) {}, portBytes) == 0) {
            why = "the target bytes " + m_setup.target + " are refused";
            refused.reason = "target bytes refused";
            return StartEnd::TargetRefused;
        }
        loadOutput.ShowMessage(MessageKind::Info, ImageRefusalNote(fileFailure, portBytes[0]));
        why = "the image " + m_setup.image + " is refused for target " + m_setup.target;
        const std::string& detail = fileFailure.empty() ? imageRefusal : fileFailure;
        refused.reason = "image refused" + (detail.empty() ? "" : ": " + detail);
        return StartEnd::ImageRefused;
    }
    if (FileStampOf(m_setup.image) != m_pinnedStamp) {
        // Only a station is started again; a single update is simply run again.
        const bool station = m_setup.boardAfterBoard || m_setup.watch;
        why = "the image " + m_setup.image + " changed while it was read: " +
              (station ? "start the station again" : "nothing was sent; run the update again");
        refused.reason = "the image changed while it was read";
    } else if (m_setup.crc && *m_setup.crc != m_pinned->crc) {
        why = "the image " + m_setup.image + " has the CRC " + CrcText(m_pinned->crc) + ", not " +
              CrcText(*m_setup.crc) + " as the station wants: another file is refused";
        refused.reason = "the image has the CRC " + CrcText(m_pinned->crc) + ", not " + CrcText(*m_setup.crc) +
                         " as the station wants";
    }
    if (!why.empty()) {
        // What was read, as the log of a run would have shown it.
        refused.imageSize = static_cast<uint32_t>(m_pinned->load.data.size());
        refused.imageCrc = m_pinned->crc;
        m_pinned.reset();
        loadOutput.ShowMessage(MessageKind::Error, why);
        return StartEnd::ImageRefused;
    }
    m_seenStamp = m_pinnedStamp;
    return StartEnd::Started;
}

// A start refused before any port is still an attempt on each port the
// station was to serve (a watch names none yet): each gets its first
// board's record, refused in the image check, with the reason.
void CLineStation::RecordRefusal(IOperatorOutput& loadOutput, record::SRunRecord refused)
{
    if (!m_setup.report) return;
    const std::string& name = *m_setup.report;
    std::string failure;
    if (!m_report.Open(name, &failure)) {
        loadOutput.ShowMessage(MessageKind::Error,
                               "cannot open the report " + name + ": " + failure + "; the refusal is not recorded");
        return;
    }
    // Made just now where the image was named and is not: still no record in it.
    if (name != "-" && SameFile(name, m_setup.image)) {
        loadOutput.ShowMessage(MessageKind::Error, "the report " + name + " is the image itself: the refusal is not recorded");
        return;
    }
    std::string trouble;
    m_report.OnTrouble([&trouble](const std::string& error, size_t) {
        if (!error.empty()) trouble = error;
    });
    refused.station = m_setup.stationId.empty() ? HostName() : m_setup.stationId;
    refused.operatorName = LoggedInUser();
    refused.image = m_setup.image;
    refused.target = m_setup.target;
    refused.result = record::RecordResultWord(record::RecordResult::Refused);
    refused.stage = RunStageName(RunStage::Loading);
    refused.started = refused.ended = std::chrono::system_clock::now();
    for (const std::string& port : m_setup.ports.empty() ? std::vector<std::string>{kWatchedPorts} : m_setup.ports) {
        refused.port = port;
        m_report.Write(refused);
    }
    m_report.OnTrouble({});
    if (const std::vector<std::string> kept = m_report.Kept(); !kept.empty()) {
        std::string text = "the report " + name + " cannot be written (" + trouble + "); the refusal's record(s):";
        for (const std::string& line : kept) text += "\n" + line;
        loadOutput.ShowMessage(MessageKind::Error, text);
    }
}

// A log folder that is not there yet is made, as a report file is; said,
// so that a mistyped name is seen.
CLineStation::StartEnd CLineStation::MakeLogFolder(std::string& why)
{
    if (m_setup.logDir.empty() || IsFolder(m_setup.logDir)) return StartEnd::Started;
    std::string failure;
    if (!MakeFolder(m_setup.logDir, &failure)) {
        why = "the log folder " + m_setup.logDir + " is not there and cannot be made: " + failure;
        return StartEnd::Refused;
    }
    m_front.StationNotice(MessageKind::Info, "made the log folder " + m_setup.logDir);
    return StartEnd::Started;
}

CLineStation::StartEnd CLineStation::OpenReport(std::string& why)
{
    if (!m_setup.report) return StartEnd::Started;
    std::string failure;
    if (!m_report.Open(*m_setup.report, &failure)) {
        why = "cannot open the report " + *m_setup.report + ": " + failure;
        return StartEnd::Refused;
    }
    // Said at once: a station takes no board while its records cannot be kept.
    m_report.OnTrouble([this, name = *m_setup.report](const std::string& trouble, size_t kept) {
        if (!trouble.empty()) {
            m_front.StationNotice(MessageKind::Error, "the report " + name + " cannot be written (" + trouble + "): " +
                                                          std::to_string(kept) +
                                                          " record(s) kept; no new board is taken until it can");
        } else {
            m_front.StationNotice(MessageKind::Info, "the report " + name + " takes records again: " +
                                                         std::to_string(kept) + " kept record(s) written");
        }
    });
    return StartEnd::Started;
}

void CLineStation::MakePlans()
{
    SStationPlan& plan = m_plan;
    plan.choices.portText = m_setup.target;
    plan.choices.path = m_setup.image;
    plan.choices.adminMode = m_setup.adminMode;
    plan.choices.debugMode = m_setup.debugMode;
    plan.choices.timing.linkTimeoutMs = static_cast<uint32_t>(m_setup.LinkTimeoutS() * 1000);
    plan.choices.timing.eraseTimeoutMs = static_cast<uint32_t>(m_setup.eraseTimeoutS * 1000);
    // Board after board, the link waits for the next board: no news.
    plan.choices.timing.tellLinkWait = !m_setup.boardAfterBoard && !m_setup.watch;
    plan.choices.reset = m_setup.reset;
    plan.choices.pinned = m_pinned;
    plan.baud = m_setup.baud;
    plan.boards = m_setup.boardAfterBoard ? m_setup.boards : 1;
    plan.boardAfterBoard = m_setup.boardAfterBoard || m_setup.watch;
    plan.presence = m_setup.presence;
    plan.stop = &m_stop;
    plan.report = m_report.IsOpen() ? &m_report : nullptr;
    plan.operatorGate = &m_gate;
    plan.stationId = m_setup.stationId.empty() ? HostName() : m_setup.stationId;
    plan.operatorName = LoggedInUser();
    plan.stopAfterFailures = m_setup.stopAfterFailures;
    plan.logDir = m_setup.logDir;
    if (m_setup.askSerials) {
        plan.askSerial = [this](SPortStation& station, uint32_t board) { return AskSerial(station, board); };
    }
    // With a watch a port named is a board each time it appears; one found
    // in the listing is updated once, and again when it comes back.
    if (m_setup.watch) {
        m_appearedPlan = WatchedPortPlan(plan, false);
        m_appearedPlan.boards = 1;
        plan = WatchedPortPlan(plan, true);
        plan.boards = m_setup.boards;
        m_portWatch.emplace(ListPorts, m_setup.match);
        m_portWatch->Start();
    }
}

// A scanner's empty Enter, or one that ran on, is no serial number: asked
// again, and the port keeps its turn, so the next number is still its.
std::optional<std::string> CLineStation::AskSerial(SPortStation& station, uint32_t board)
{
    const std::string which = "board " + std::to_string(board) + " on " + station.name;
    SWordAsk ask;
    ask.port = &station;
    ask.prompt = [&] { m_front.SerialWanted(station.name, board); };
    ask.take = [&](const std::string& word) {
        const std::string serial = Trimmed(word);
        if (!serial.empty() && serial.size() <= kMaxSerialLength) return true;
        m_front.StationNotice(MessageKind::Warning,
                              serial.empty() ? "no serial number given for " + which + ": scan it again"
                                             : "a serial number of " + std::to_string(serial.size()) +
                                                   " characters is no serial number: scan " + which + " again");
        return false;
    };
    const std::optional<std::string> word = m_gate.Wait(m_stop, ask);
    if (!word) return std::nullopt;
    return Trimmed(*word);
}

void CLineStation::AddPort(const std::string& name, bool appeared)
{
    auto owned = std::make_unique<SPortStation>();
    SPortStation& station = *owned;
    station.name = name;
    EquipStation(station, m_front.PortOutput(name), m_setup.settings);
    // Listed before it runs: what the port's thread tells the front end
    // (a prompt for its serial number, say) names a port the front end finds.
    {
        std::lock_guard<std::mutex> hold(m_portsLock);
        m_ports.push_back(std::move(owned));
    }
    m_front.PortReady(station);
    std::lock_guard<std::mutex> hold(m_portsLock);
    station.thread = std::thread(ServePort, std::ref(station), std::cref(appeared ? m_appearedPlan : m_plan));
}

void CLineStation::RequestStop()
{
    m_stop = true;
    std::lock_guard<std::mutex> hold(m_portsLock);
    for (auto& port : m_ports) port->run->RequestStop();
}

bool CLineStation::Ended() const
{
    if (m_setup.watch && !m_stop) return false;
    std::lock_guard<std::mutex> hold(m_portsLock);
    return std::all_of(m_ports.begin(), m_ports.end(),
                       [](const auto& port) { return port->step == StationStep::Done; });
}

void CLineStation::Wait()
{
    while (!Ended()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    m_watcherDone = true;
    if (m_watcher.joinable()) m_watcher.join();
    std::lock_guard<std::mutex> hold(m_portsLock);
    for (auto& port : m_ports)
        if (port->thread.joinable()) port->thread.join();
}

bool CLineStation::OperatorWord(std::string word) { return m_gate.Release(std::move(word), m_setup.askSerials); }

void CLineStation::NoMoreWords() { m_gate.Close(); }

SPortStation* CLineStation::WordTurn() const { return m_gate.Turn(); }

std::vector<SPortStation*> CLineStation::Ports() const
{
    std::lock_guard<std::mutex> hold(m_portsLock);
    std::vector<SPortStation*> ports;
    for (const auto& port : m_ports) ports.push_back(port.get());
    return ports;
}

bool CLineStation::Named(const std::string& port) const
{
    return std::find(m_setup.ports.begin(), m_setup.ports.end(), port) != m_setup.ports.end();
}

void CLineStation::Watch()
{
    auto nextImageLook = std::chrono::steady_clock::now() + kImageLookEvery;
    auto nextPortLook = std::chrono::steady_clock::now() + kPortLookEvery;
    while (!m_watcherDone) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextImageLook) {
            LookAtImageFile();
            nextImageLook = now + kImageLookEvery;
        }
        if (m_portWatch && !m_stop && now >= nextPortLook) {
            std::vector<std::string> gone;
            for (const std::string& name : m_portWatch->NewPorts(&gone)) {
                // A port named in the setup has a station of its own already.
                if (!Named(name)) AddPort(name, true);
            }
            // Told on the port's own lines, so that whoever swaps boards sees the watch saw it go.
            for (const std::string& name : gone) {
                if (Named(name)) continue;
                std::lock_guard<std::mutex> hold(m_portsLock);
                const auto last = std::find_if(m_ports.rbegin(), m_ports.rend(),
                                               [&](const auto& port) { return port->name == name; });
                if (last != m_ports.rend()) (*last)->boardLog->ShowMessage(MessageKind::Info, name + " went away");
            }
            nextPortLook = now + kPortLookEvery;
        }
        std::this_thread::sleep_for(kWatcherPause);
    }
}

void CLineStation::LookAtImageFile()
{
    const std::optional<SFileStamp> stamp = FileStampOf(m_setup.image);
    if (stamp == m_seenStamp) return;
    m_seenStamp = stamp;
    const std::string going = "; the station goes on sending the pinned image (CRC " + CrcText(m_pinned->crc) + ")";
    if (!stamp) {
        m_toldChange = true;
        m_front.StationNotice(MessageKind::Warning, "the image file " + m_setup.image + " is gone from the disk" + going);
        return;
    }
    // Written again, or replaced: only other bytes are news.
    const SImageLoad now = LoadImageFile(m_setup.image, m_pinned->portByte, m_setup.settings.fwKey);
    if (now.passed && now.data == m_pinned->load.data) {
        if (m_toldChange) {
            m_toldChange = false;
            m_front.StationNotice(MessageKind::Info, "the image file " + m_setup.image + " holds the pinned image again");
        }
        return;
    }
    m_toldChange = true;
    const std::string what = now.passed ? "another image (CRC " + CrcText(ImageCrc(now.data.data(), now.data.size())) + ")"
                                        : "an image that would be refused";
    m_front.StationNotice(MessageKind::Warning, "the image file " + m_setup.image + " changed on disk: it now holds " +
                                                    what + going + "; stop the station to take the new file");
}

}  // namespace vantix::station
