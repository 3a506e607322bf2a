// A line station against the simulated boot loader: the image pinned for
// the whole shift whatever becomes of its file, the CRC it is held to, the
// serial numbers the operator gives and the ports they reach, and what it
// refuses before any board.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "image/fw_cipher.h"
#include "report/report_summary.h"
#include "station/line_station.h"
#include "support/image_builder.h"
#include "support/recording_output.h"
#include "support/sim_peer.h"
#include "support/temp_dir.h"

namespace vantix::station {
namespace {

using Clock = std::chrono::steady_clock;

// True once `holds` does, false when it has not within 20 s.
template <typename Predicate>
bool Eventually(Predicate holds)
{
    for (const auto start = Clock::now(); !holds();) {
        if (Clock::now() - start > std::chrono::seconds(20)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The front end the test plays: what the station tells, and when it asks.
class CTestFront : public ILineFront {
public:
    std::unique_ptr<IStationOutput> PortOutput(const std::string&) override
    {
        return std::make_unique<CRecordingOutput>();
    }
    void StationNotice(MessageKind, const std::string& text) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_notices.push_back(text);
        m_changed.notify_all();
    }
    // A front end finds the port it is told of among the station's ports, as the command finds its output.
    void PortReady(SPortStation& port) override { Find(port.name, "ready"); }
    void SerialWanted(const std::string& port, uint32_t board) override
    {
        Find(port, "asked");
        std::lock_guard<std::mutex> hold(m_lock);
        m_wanted.push_back(port + " " + std::to_string(board));
        m_changed.notify_all();
    }
    // Set: the station whose ports are looked up.
    void LookUpIn(const CLineStation& station) { m_station = &station; }
    std::vector<std::string> Unlisted()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_unlisted;
    }
    std::vector<std::string> Wanted()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_wanted;
    }
    // Waits until `count` serials were asked for, or a notice containing `text` came.
    bool AwaitSerialWanted(size_t count)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, std::chrono::seconds(20), [&] { return m_wanted.size() >= count; });
    }
    bool AwaitNotice(const std::string& text)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, std::chrono::seconds(20), [&] {
            for (const std::string& n : m_notices)
                if (n.find(text) != std::string::npos) return true;
            return false;
        });
    }
    std::vector<std::string> Notices()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_notices;
    }

private:
    void Find(const std::string& port, const char* when)
    {
        if (!m_station) return;
        const std::vector<SPortStation*> ports = m_station->Ports();
        if (std::any_of(ports.begin(), ports.end(), [&](const SPortStation* p) { return p->name == port; })) return;
        std::lock_guard<std::mutex> hold(m_lock);
        m_unlisted.push_back(port + " " + when);
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_notices;
    std::vector<std::string> m_wanted;   // "PORT BOARD", as asked
    std::vector<std::string> m_unlisted;  // "PORT ready", "PORT asked": not among the station's ports then
    const CLineStation* m_station = nullptr;
};

class LineStationTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_peer = test::MakeSimPeer();
        std::string error;
        ASSERT_TRUE(m_peer->Start("-", 0, &error)) << error;
        m_setup.image = m_dir.Write("fw.bin", m_pinnedFile);
        m_setup.ports = {m_peer->PortName()};
        m_setup.presence = BoardPresence::Operator;
        m_setup.stationId = "line 1";
    }

    std::string Log(CLineStation& station)
    {
        std::string text;
        for (const auto& e : static_cast<CRecordingOutput&>(*station.Ports().front()->output).Events()) text += e.text;
        return text;
    }

    std::unique_ptr<test::ISimPeer> m_peer;
    test::CTempDir m_dir;
    const test::Bytes m_plain = test::McuImage({.length = 0x400, .endOffset = 0x2000, .fillerAfter = 0});
    const test::Bytes m_pinnedFile = test::Encrypted(m_plain);
    SLineSetup m_setup;
    CTestFront m_front;
    CRecordingOutput m_loadOut;
};

// The file replaced by another good image, then removed, during the shift:
// every board still gets the bytes checked at the start, each change is
// told at once, and every record names the pinned image.
TEST_F(LineStationTest, EveryBoardGetsThePinnedBytesWhateverBecomesOfTheFile)
{
    m_setup.boards = 3;
    m_setup.askSerials = true;
    m_setup.report = m_dir.PathOf("report.jsonl");
    CLineStation station(m_setup, m_front);
    std::string error;
    ASSERT_EQ(station.Start(m_loadOut, &error), CLineStation::StartEnd::Started) << error;
    const uint32_t pinnedCrc = station.Pinned()->crc;

    ASSERT_TRUE(m_front.AwaitSerialWanted(1));
    EXPECT_TRUE(station.OperatorWord("  SN-0001\r"));
    const SSimReport first = m_peer->Report(1, 20000);
    EXPECT_EQ(first.session.image, m_plain);
    EXPECT_EQ(first.flash.Read(0x2000 - 0x400, 0x400), m_plain) << "not at the image's place";

    m_dir.Write("fw.bin", test::McuImage({.length = 0x600, .endOffset = 0x2000, .fillerAfter = 0}));
    EXPECT_TRUE(m_front.AwaitNotice("changed on disk: it now holds another image"));
    ASSERT_TRUE(m_front.AwaitSerialWanted(2));
    EXPECT_TRUE(station.OperatorWord("SN-0002"));
    EXPECT_EQ(m_peer->Report(2, 20000).session.image, m_plain) << "board 2 got the file's new bytes";

    std::filesystem::remove(m_setup.image);
    EXPECT_TRUE(m_front.AwaitNotice("is gone from the disk"));
    ASSERT_TRUE(m_front.AwaitSerialWanted(3));
    EXPECT_TRUE(station.OperatorWord("SN-0003"));
    EXPECT_EQ(m_peer->Report(3, 20000).session.image, m_plain) << "board 3 got no image";
    station.Wait();

    SPortStation& port = *station.Ports().front();
    EXPECT_EQ(port.passed, 3u) << Log(station);
    const std::vector<uint8_t> bytes = test::ReadFileBytes(*m_setup.report);
    const std::string report(bytes.begin(), bytes.end());
    char crc[40];
    std::snprintf(crc, sizeof crc, "\"image_crc\": \"%08X\"", static_cast<unsigned>(pinnedCrc));
    size_t records = 0;
    for (size_t at = 0; (at = report.find(crc, at)) != std::string::npos; ++at) ++records;
    EXPECT_EQ(records, 3u) << report;
    for (const char* serial : {"\"serial\": \"SN-0001\"", "\"serial\": \"SN-0002\"", "\"serial\": \"SN-0003\""})
        EXPECT_NE(report.find(serial), std::string::npos) << report;
    EXPECT_NE(report.find("\"station\": \"line 1\""), std::string::npos) << report;
}

// Putting the file back as it was is news too: the operator was told it changed.
TEST_F(LineStationTest, AFileThatHoldsThePinnedImageAgainIsSaidToDoSo)
{
    m_setup.boards = 1;
    CLineStation station(m_setup, m_front);
    std::string error;
    ASSERT_EQ(station.Start(m_loadOut, &error), CLineStation::StartEnd::Started) << error;
    m_dir.Write("fw.bin", test::Bytes(100, 0xFF));
    EXPECT_TRUE(m_front.AwaitNotice("an image that would be refused"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    m_dir.Write("fw.bin", m_pinnedFile);
    EXPECT_TRUE(m_front.AwaitNotice("holds the pinned image again"));
    station.RequestStop();
    station.Wait();
}

// The image with 16 bytes of 0xFF filler after it.
test::Bytes Padded(test::Bytes image)
{
    image.insert(image.end(), 16, 0xFF);
    return image;
}

// What the station refuses, it refuses before the first board: the device
// never sees a link.
TEST_F(LineStationTest, RefusesBeforeAnyBoard)
{
    using End = CLineStation::StartEnd;
    // The station file, also under another name: it is known by what it is.
    const test::Bytes stationText = {'[', 's', 't', 'a', 't', 'i', 'o', 'n', ']', '\n'};
    const std::string stationFile = m_dir.Write("line.ini", stationText);
    const std::string alsoStationFile = m_dir.PathOf("also.ini");
    std::filesystem::create_hard_link(stationFile, alsoStationFile);
    const struct {
        const char* name;
        std::function<void(SLineSetup&)> change;
        End end;
        std::string error;
    } cases[] = {
        {"another crc", [](SLineSetup& s) { s.crc = 0x12345678; }, End::ImageRefused,
         "not 12345678 as the station wants"},
        {"report is the image", [](SLineSetup& s) { s.report = s.image; }, End::Refused, "is the image itself"},
        {"image refused", [this](SLineSetup& s) { s.image = m_dir.Write("bad.bin", test::Bytes(64, 0)); },
         End::ImageRefused, "is refused for target A1"},
        {"no image", [this](SLineSetup& s) { s.image = m_dir.PathOf("none.bin"); }, End::ImageRefused,
         "is refused for target A1"},
        {"padded image", [this](SLineSetup& s) { s.image = m_dir.Write("padded.bin", Padded(m_plain)); },
         End::ImageRefused, "is refused for target A1"},
        {"padded encrypted image",
         [this](SLineSetup& s) { s.image = m_dir.Write("padded-enc.bin", Padded(m_pinnedFile)); },
         End::ImageRefused, "is refused for target A1"},
        {"log folder is a file", [this](SLineSetup& s) { s.logDir = m_dir.Write("logs.txt", {1}); }, End::Refused,
         "the log folder " + m_dir.PathOf("logs.txt") + " is a file, not a folder"},
        // Only the last folder is made: a mistyped parent is no folder to make.
        {"log folder's parent missing", [this](SLineSetup& s) { s.logDir = m_dir.PathOf("none/logs"); },
         End::Refused, "the log folder " + m_dir.PathOf("none/logs") + " is not there and cannot be made: "},
        {"no port", [](SLineSetup& s) { s.ports.clear(); }, End::Refused, "no port"},
        {"report is the station file", [&](SLineSetup& s) {
             s.stationFile = stationFile;
             s.report = alsoStationFile;
         }, End::Refused, "is the station file itself"},
        {"log folder is the station file", [&](SLineSetup& s) {
             s.stationFile = stationFile;
             s.logDir = alsoStationFile;
         }, End::Refused, "is the station file itself"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SLineSetup setup = m_setup;
        c.change(setup);
        CLineStation station(setup, m_front);
        std::string error;
        EXPECT_EQ(station.Start(m_loadOut, &error), c.end);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_TRUE(station.Ports().empty());
    }
    EXPECT_EQ(m_peer->Report(0, 0).sessions, 0u);
    EXPECT_EQ(test::ReadFileBytes(stationFile), stationText);
    // A file that cannot be read is named with why, as a run names it.
    std::string told;
    for (const auto& e : m_loadOut.Events()) told += e.text;
    EXPECT_NE(told.find("cannot open '" + m_dir.PathOf("none.bin") + "'"), std::string::npos) << told;
    // A padded image is refused with its filler, plain or encrypted; its
    // start is never shown.
    const std::string filler = "STM *.bin ends in 16 bytes of 0xFF filler, which would move its start down: "
                               "without it the image starts at 0x1C00";
    size_t refusals = 0;
    for (size_t at = 0; (at = told.find(filler, at)) != std::string::npos; ++at) ++refusals;
    EXPECT_EQ(refusals, 2u) << told;
    EXPECT_EQ(told.find("File start : 0x1BF0"), std::string::npos) << told;
}

// A start refused for its target bytes or its image is an attempt all the
// same: each port the station was to serve (a watch: none found yet) gets
// one refused record with the reason, which vantix report counts apart from
// the boards. Only a station is told to start again.
TEST_F(LineStationTest, ARefusedStartLeavesARefusedRecordForEachPort)
{
    using End = CLineStation::StartEnd;
    const std::string other = "COM8";
    const struct {
        const char* name;
        std::function<void(SLineSetup&)> change;
        bool changeWhileRead;
        End end;
        std::string reason;  // how the record's reason begins
        const char* told;    // in the error
    } cases[] = {
        {"target refused", [](SLineSetup& s) { s.target = "A0"; }, false, End::TargetRefused, "target bytes refused", ""},
        {"image refused", [this](SLineSetup& s) { s.image = m_dir.Write("bad.bin", test::Bytes(64, 0)); }, false,
         End::ImageRefused, "image refused: STM *.bin end format err !", ""},
        {"no image", [this](SLineSetup& s) { s.image = m_dir.PathOf("none.bin"); }, false, End::ImageRefused,
         "image refused: cannot open '", ""},
        {"another crc", [](SLineSetup& s) { s.crc = 0x12345678; }, false, End::ImageRefused, "the image has the CRC ",
         ", not 12345678 as the station wants"},
        {"changed, station", [](SLineSetup&) {}, true, End::ImageRefused, "the image changed while it was read",
         "changed while it was read: start the station again"},
        {"changed, one update", [](SLineSetup& s) { s.boardAfterBoard = false; }, true, End::ImageRefused,
         "the image changed while it was read", "changed while it was read: nothing was sent; run the update again"},
        {"watch", [](SLineSetup& s) {
             s.ports.clear();
             s.watch = true;
             s.target = "A0";
         }, false, End::TargetRefused, "target bytes refused", ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_dir.Write("fw.bin", m_pinnedFile);
        SLineSetup setup = m_setup;
        setup.ports.push_back(other);
        setup.report = m_dir.PathOf("report" + std::to_string(++n) + ".jsonl");
        c.change(setup);
        CLineStation station(setup, m_front);
        if (c.changeWhileRead)
            station.OnImageRead([this] { m_dir.Write("fw.bin", test::McuImage({.length = 0x600, .endOffset = 0x2000, .fillerAfter = 0})); });
        std::string error;
        ASSERT_EQ(station.Start(m_loadOut, &error), c.end) << error;
        EXPECT_TRUE(station.Ports().empty());
        EXPECT_NE(error.find(c.told), std::string::npos) << error;
        if (c.changeWhileRead && !setup.boardAfterBoard) {
            EXPECT_EQ(error.find("station"), std::string::npos) << error;
        }

        const std::vector<uint8_t> bytes = test::ReadFileBytes(*setup.report);
        const std::string report(bytes.begin(), bytes.end());
        const std::vector<std::string> ports = setup.ports.empty() ? std::vector<std::string>{"(watch)"} : setup.ports;
        size_t lines = 0;
        for (size_t at = 0; (at = report.find('\n', at)) != std::string::npos; ++at) ++lines;
        EXPECT_EQ(lines, ports.size()) << report;
        for (const std::string& port : ports)
            EXPECT_NE(report.find("\"port\": \"" + port + "\", \"board\": 1, \"serial\": null"), std::string::npos) << report;
        for (const std::string& member : {std::string("\"station\": \"line 1\""), "\"target\": \"" + setup.target + "\"",
                                          std::string("\"result\": \"refused\", \"stage\": \"image check\""),
                                          std::string("\"bytes_acknowledged\": 0")})
            EXPECT_NE(report.find(member), std::string::npos) << member << "\n" << report;
        EXPECT_NE(report.find("\"reason\": \"" + c.reason), std::string::npos) << report;
        // An image that was read is named by its size and CRC; one refused is not.
        const bool read = c.changeWhileRead || std::string(c.name) == "another crc";
        EXPECT_EQ(report.find("\"image_crc\": null") == std::string::npos, read) << report;

        report::CReportReader reader;
        std::string readError;
        ASSERT_TRUE(reader.ReadFile(*setup.report, &readError)) << readError;
        EXPECT_EQ(reader.ErrorCount(), 0u);
        const report::SReportSummary summary = reader.Summary();
        EXPECT_EQ(summary.total.refused, ports.size());
        EXPECT_EQ(summary.total.boards, 0u);
    }
    EXPECT_EQ(m_peer->Report(0, 0).sessions, 0u);
}

// A report named where the image is named and is not there: the image is
// refused, and the file the report makes there takes no record, so that no
// later update sends the record as an image.
TEST_F(LineStationTest, AReportWhereTheImageIsMissingTakesNoRecord)
{
    m_setup.image = m_dir.PathOf("none.bin");
    m_setup.report = m_setup.image;
    CLineStation station(m_setup, m_front);
    std::string error;
    EXPECT_EQ(station.Start(m_loadOut, &error), CLineStation::StartEnd::ImageRefused);
    EXPECT_TRUE(test::ReadFileBytes(*m_setup.report).empty());
    std::string told;
    for (const auto& e : m_loadOut.Events()) told += e.text;
    EXPECT_NE(told.find("is the image itself: the refusal is not recorded"), std::string::npos) << told;
}

// A log folder that is not there yet is made, and said to be: the board's
// log lands in it.
TEST_F(LineStationTest, MakesALogFolderThatIsNotThereYet)
{
    m_setup.boards = 1;
    m_setup.askSerials = true;
    m_setup.logDir = m_dir.PathOf("logs");
    CLineStation station(m_setup, m_front);
    std::string error;
    ASSERT_EQ(station.Start(m_loadOut, &error), CLineStation::StartEnd::Started) << error;
    EXPECT_TRUE(m_front.AwaitNotice("made the log folder " + m_setup.logDir));
    ASSERT_TRUE(m_front.AwaitSerialWanted(1));
    EXPECT_TRUE(station.OperatorWord("SN-7"));
    EXPECT_EQ(m_peer->Report(1, 20000).stopsReceived, 1u);
    station.Wait();
    std::vector<std::string> logs;
    for (const auto& entry : std::filesystem::directory_iterator(m_setup.logDir))
        logs.push_back(entry.path().filename().string());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].rfind("SN-7_", 0), 0u) << logs[0];
}

// A scanner's empty Enter, or one that ran on, is no serial number: asked again.
TEST_F(LineStationTest, AnEmptyOrRunawaySerialIsAskedForAgain)
{
    m_setup.boards = 1;
    m_setup.askSerials = true;
    CLineStation station(m_setup, m_front);
    std::string error;
    ASSERT_EQ(station.Start(m_loadOut, &error), CLineStation::StartEnd::Started) << error;
    ASSERT_TRUE(m_front.AwaitSerialWanted(1));
    EXPECT_TRUE(station.OperatorWord("   "));
    ASSERT_TRUE(m_front.AwaitSerialWanted(2));
    EXPECT_TRUE(station.OperatorWord(std::string(65, '7')));
    ASSERT_TRUE(m_front.AwaitSerialWanted(3));
    EXPECT_EQ(m_peer->Report(0, 0).sessions, 0u);
    EXPECT_TRUE(station.OperatorWord("A-7"));
    EXPECT_EQ(m_peer->Report(1, 20000).stopsReceived, 1u);
    station.Wait();
    EXPECT_EQ(station.Ports().front()->Serial(), "A-7");
    EXPECT_TRUE(m_front.AwaitNotice("no serial number given for board 1"));
    EXPECT_TRUE(m_front.AwaitNotice("a serial number of 65 characters is no serial number"));
}

// Four ports at once, the third of whose devices refuses a data packet:
// each device holds what its port sent, and each port has its own record.
TEST(LineStationPortsTest, FourPortsAtOnceEachEndsOnItsOwn)
{
    const std::vector<std::unique_ptr<test::ISimPeer>> peers = test::MakeSimPeers(4);
    test::CTempDir dir;
    const test::Bytes plain = test::McuImage();
    SLineSetup setup;
    setup.image = dir.Write("fw.bin", plain);
    setup.boards = 1;
    setup.report = dir.PathOf("report.jsonl");
    for (size_t i = 0; i < peers.size(); ++i) {
        std::string error;
        ASSERT_TRUE(peers[i]->Start(i == 2 ? "4:code=4" : "-", 0, &error)) << error;
        setup.ports.push_back(peers[i]->PortName());
    }
    CTestFront front;
    CRecordingOutput loadOut;
    CLineStation station(setup, front);
    std::string error;
    ASSERT_EQ(station.Start(loadOut, &error), CLineStation::StartEnd::Started) << error;
    station.Wait();

    const std::vector<uint8_t> bytes = test::ReadFileBytes(*setup.report);
    const std::string report(bytes.begin(), bytes.end());
    const std::vector<SPortStation*> ports = station.Ports();
    ASSERT_EQ(ports.size(), 4u);
    for (size_t i = 0; i < ports.size(); ++i) {
        SCOPED_TRACE(ports[i]->name);
        EXPECT_EQ(ports[i]->name, setup.ports[i]);
        const bool fails = i == 2;
        EXPECT_EQ(ports[i]->passed, fails ? 0u : 1u);
        EXPECT_EQ(ports[i]->failed, fails ? 1u : 0u);
        if (fails) {
            EXPECT_EQ(ReasonText(*ports[i]), "data packet 2: code 04, a wrong value");
        } else {
            EXPECT_EQ(peers[i]->Report(1, 20000).session.image, plain);
        }
        std::string port = ports[i]->name;
        for (size_t at = 0; (at = port.find('\\', at)) != std::string::npos; at += 2) port.insert(at, "\\");
        EXPECT_NE(report.find("\"port\": \"" + port + "\""), std::string::npos) << report;
    }
    size_t records = 0;
    for (size_t at = 0; (at = report.find('\n', at)) != std::string::npos; ++at) ++records;
    EXPECT_EQ(records, 4u) << report;
}

// Four ports at once, each asking for its board's serial number: one port
// is asked at a time, the prompt names it, and the number the operator gives
// then reaches that port's board, also after a blank scan (asked again, the
// port keeps its turn). Every port asked for is one the front end finds.
TEST(LineStationPortsTest, ANumberReachesThePortTheLastPromptNamed)
{
    const std::vector<std::unique_ptr<test::ISimPeer>> peers = test::MakeSimPeers(4);
    test::CTempDir dir;
    SLineSetup setup;
    setup.image = dir.Write("fw.bin", test::McuImage());
    setup.boards = 1;
    setup.askSerials = true;
    setup.report = dir.PathOf("report.jsonl");
    for (const auto& peer : peers) {
        std::string error;
        ASSERT_TRUE(peer->Start("-", 0, &error)) << error;
        setup.ports.push_back(peer->PortName());
    }
    CTestFront front;
    CRecordingOutput loadOut;
    CLineStation station(setup, front);
    front.LookUpIn(station);
    std::string error;
    ASSERT_EQ(station.Start(loadOut, &error), CLineStation::StartEnd::Started) << error;

    std::map<std::string, std::string> given;  // port -> the number given after its prompt
    auto waiting = [&] {
        const std::vector<SPortStation*> ports = station.Ports();
        return ports.size() == 4 && std::all_of(ports.begin(), ports.end(), [&](const SPortStation* p) {
                   return given.count(p->name) || p->wordPlace != WordPlace::None;
               });
    };
    size_t prompts = 0;
    for (size_t n = 1; n <= 4; ++n) {
        // Every port still without its number waits for one before the operator answers.
        ASSERT_TRUE(Eventually(waiting));
        ASSERT_TRUE(front.AwaitSerialWanted(++prompts));
        const std::string last = front.Wanted().back();
        const std::string port = last.substr(0, last.rfind(' '));
        ASSERT_FALSE(given.count(port)) << "asked again once it had its number: " << last;
        EXPECT_EQ(station.WordTurn() ? station.WordTurn()->name : "(none)", port);
        if (n == 2) {
            EXPECT_TRUE(station.OperatorWord(" "));
            ASSERT_TRUE(front.AwaitSerialWanted(++prompts));
            EXPECT_EQ(front.Wanted().back(), last) << "the blank scan's port is asked again";
        }
        given[port] = "SN-" + std::to_string(n);
        EXPECT_TRUE(station.OperatorWord(given[port]));
    }
    station.Wait();
    EXPECT_EQ(front.Unlisted(), std::vector<std::string>{});
    EXPECT_EQ(front.Wanted().size(), prompts) << "a port asked for that had its number";
    const std::vector<uint8_t> bytes = test::ReadFileBytes(*setup.report);
    const std::string report(bytes.begin(), bytes.end());
    size_t records = 0;
    for (const SPortStation* port : station.Ports()) {
        SCOPED_TRACE(port->name);
        EXPECT_EQ(port->Serial(), given[port->name]);
        EXPECT_EQ(port->passed, 1u);
        std::string name = port->name;
        for (size_t at = 0; (at = name.find('\\', at)) != std::string::npos; at += 2) name.insert(at, "\\");
        for (size_t at = 0, end; (end = report.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string record = report.substr(at, end - at);
            if (record.find("\"port\": \"" + name + "\"") == std::string::npos) continue;
            ++records;
            EXPECT_NE(record.find("\"serial\": \"" + given[port->name] + "\""), std::string::npos) << record;
        }
    }
    EXPECT_EQ(records, 4u) << report;
}

}  // namespace
}  // namespace vantix::station
