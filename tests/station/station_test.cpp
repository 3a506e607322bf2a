// The station loop on one port against the simulated boot loader (natively
// in this process, under Wine the serial peer daemon's): how it sees a board
// leave and the next arrive, and that it takes no board while its report
// cannot keep records. The operator's words to the ports that wait for
// them, alone.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "record/report_sink.h"
#include "station/port_station.h"
#include "support/fake_record_lines.h"
#include "support/image_builder.h"
#include "support/recording_output.h"
#include "support/sim_peer.h"
#include "support/temp_dir.h"

namespace vantix::station {
namespace {

using Clock = std::chrono::steady_clock;
using test::CFakeLines;

// One port's station with a board-present switch the test plays, against
// one simulated device that is every board.
// Ports waiting for the operator's words, each on a thread of its own, as
// the station's ports wait: who was asked, in order, and what each took.
class CWordLine {
public:
    explicit CWordLine(COperatorGate& gate) : m_gate(gate) {}
    ~CWordLine()
    {
        m_stop = true;
        for (std::thread& t : m_threads) t.join();
    }

    // A port more; true once it is in line, or has taken a word kept for it.
    // A blank word is refused.
    bool Join(SPortStation& port)
    {
        const size_t before = m_gate.Waiting();
        const size_t taken = Taken().size();
        m_threads.emplace_back([this, &port] {
            SWordAsk ask;
            ask.port = &port;
            ask.prompt = [&] { Note(m_asked, port.name); };
            ask.take = [](const std::string& word) { return !word.empty(); };
            const std::optional<std::string> word = m_gate.Wait(m_stop, ask);
            Note(m_taken, port.name + " " + word.value_or("(none)"));
        });
        return Until([&] { return m_gate.Waiting() > before || m_taken.size() > taken; });
    }
    // Until `count` prompts were shown and `taken` words taken, or 20 s.
    bool Await(size_t asked, size_t taken)
    {
        return Until([&] { return m_asked.size() >= asked && m_taken.size() >= taken; });
    }
    std::vector<std::string> Asked()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_asked;
    }
    std::vector<std::string> Taken()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_taken;
    }

private:
    void Note(std::vector<std::string>& list, const std::string& text)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        list.push_back(text);
        m_changed.notify_all();
    }
    // Looked at under the lock, and again now and then: the gate's line changes unseen.
    template <typename Predicate>
    bool Until(Predicate holds)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        for (const auto until = Clock::now() + std::chrono::seconds(20); !holds();) {
            if (Clock::now() >= until) return false;
            m_changed.wait_for(hold, std::chrono::milliseconds(10));
        }
        return true;
    }

    COperatorGate& m_gate;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_asked;  // the ports asked, in order
    std::vector<std::string> m_taken;  // "PORT WORD", in order
    std::vector<std::thread> m_threads;
};

// Of three ports in line, only the first is asked, and the next word is
// its; once it has taken one, the next in line is asked. A word it refuses
// leaves it first in line, and it is asked again.
TEST(OperatorGateTest, OnlyThePortAskedTakesTheNextWord)
{
    COperatorGate gate;
    SPortStation ports[3];
    CWordLine line(gate);
    for (size_t i = 0; i < 3; ++i) {
        ports[i].name = "COM" + std::to_string(i + 1);
        ASSERT_TRUE(line.Join(ports[i]));
    }
    ASSERT_TRUE(line.Await(1, 0));
    EXPECT_EQ(line.Asked(), std::vector<std::string>{"COM1"});
    EXPECT_EQ(gate.Turn(), &ports[0]);
    EXPECT_EQ(ports[0].wordPlace.load(), WordPlace::Turn);
    EXPECT_EQ(ports[2].wordPlace.load(), WordPlace::InLine);

    EXPECT_TRUE(gate.Release("", true));
    ASSERT_TRUE(line.Await(2, 0));
    EXPECT_EQ(gate.Turn(), &ports[0]) << "a refused word moved the turn";
    for (size_t i = 0; i < 3; ++i) {
        // Given once the last prompt shown names the next port: the word is that port's.
        const std::string word = "SN-" + std::to_string(i + 1);
        EXPECT_TRUE(gate.Release(word, true));
        EXPECT_EQ(gate.Turn(), i < 2 ? &ports[i + 1] : nullptr) << "the turn moves with the word";
        ASSERT_TRUE(line.Await(i < 2 ? i + 3 : 4, i + 1));
        EXPECT_EQ(line.Taken().back(), ports[i].name + " " + word);
        EXPECT_EQ(ports[i].wordPlace.load(), WordPlace::None);
    }
    EXPECT_EQ(line.Asked(), (std::vector<std::string>{"COM1", "COM1", "COM2", "COM3"}));
}

// A serial number given while no port waits (scanned ahead, fed from a file)
// is kept for the next ports that ask, in order, which take it unasked; the
// word that a board is in place is not kept: nobody waited for it.
TEST(OperatorGateTest, AWordForNoPortIsKeptOnlyWhenItIsASerialNumber)
{
    COperatorGate gate;
    EXPECT_TRUE(gate.Release("SN-1", true));
    EXPECT_TRUE(gate.Release("SN-2", true));
    EXPECT_FALSE(gate.Release("", false));
    SPortStation ports[2];
    CWordLine line(gate);
    for (size_t i = 0; i < 2; ++i) {
        ports[i].name = "COM" + std::to_string(i + 1);
        ASSERT_TRUE(line.Join(ports[i]));
        ASSERT_TRUE(line.Await(0, i + 1));
    }
    EXPECT_EQ(line.Taken(), (std::vector<std::string>{"COM1 SN-1", "COM2 SN-2"}));
    EXPECT_TRUE(line.Asked().empty());
    EXPECT_EQ(gate.Waiting(), 0u);
}

class StationTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_peer = test::MakeSimPeer();
        std::string error;
        ASSERT_TRUE(m_peer->Start("-", 0, &error)) << error;
        m_station.name = m_peer->PortName();
        auto output = std::make_unique<CRecordingOutput>();
        m_out = output.get();
        EquipStation(m_station, std::move(output));
        m_plan.choices.path = m_dir.Write("image.bin", test::McuImage());
        m_plan.boardAfterBoard = true;
        m_plan.stop = &m_stop;
        m_plan.readSwitch = [this](CRsCom&, BoardPresence line, bool& present) {
            m_linesRead.push_back(line);
            present = m_present;
            ++m_switchReads;
            return true;
        };
    }

    void TearDown() override
    {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }

    void Start() { m_thread = std::thread(ServePort, std::ref(m_station), std::cref(m_plan)); }
    // True once `holds` does, false when it has not within `ms`.
    template <typename Predicate>
    static bool Within(int ms, Predicate holds)
    {
        for (const auto start = Clock::now(); !holds();) {
            if (Clock::now() - start > std::chrono::milliseconds(ms)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    bool EndsWithin(int ms)
    {
        if (!Within(ms, [&] { return m_station.step == StationStep::Done; })) return false;
        m_thread.join();
        return true;
    }
    // Until the station has read the switch `count` more times, as it does
    // while it waits for a board to leave or to arrive.
    bool ReadsTheSwitch(int count) { return Within(20000, [&, until = m_switchReads + count] { return m_switchReads >= until; }); }
    uint32_t Sessions() { return m_peer->Report(0, 0).sessions; }
    // The log and the messages, as an operator reads them in order.
    std::string Told() const
    {
        std::string text;
        for (const auto& e : m_out->Events()) text += e.text;
        return text;
    }

    std::unique_ptr<test::ISimPeer> m_peer;
    test::CTempDir m_dir;
    CRecordingOutput* m_out = nullptr;
    SPortStation m_station;
    SStationPlan m_plan;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_present{true};
    std::vector<BoardPresence> m_linesRead;  // read on the station's thread only
    std::atomic<int> m_switchReads{0};
    std::thread m_thread;
};

// The fixture's switch says when a board is in place: the same device is a
// new board only once the switch has opened and closed again.
TEST_F(StationTest, SwitchSaysWhenABoardLeavesAndTheNextArrives)
{
    m_plan.boards = 2;
    m_plan.presence = BoardPresence::Cts;
    Start();
    EXPECT_EQ(m_peer->Report(1, 20000).stopsReceived, 1u);
    ASSERT_TRUE(ReadsTheSwitch(3));
    EXPECT_EQ(m_station.step.load(), StationStep::AwaitingLeave);
    EXPECT_EQ(Sessions(), 1u) << "a board taken while the last was still in place";
    m_present = false;
    ASSERT_TRUE(Within(20000, [&] { return m_station.step == StationStep::AwaitingArrival; }));
    ASSERT_TRUE(ReadsTheSwitch(3));
    EXPECT_EQ(Sessions(), 1u) << "a board taken while none was in place";
    m_present = true;
    EXPECT_EQ(m_peer->Report(2, 20000).stopsReceived, 2u);
    ASSERT_TRUE(EndsWithin(20000));
    EXPECT_EQ(m_station.passed, 2u);
    EXPECT_EQ(m_station.failed, 0u);
    ASSERT_FALSE(m_linesRead.empty());
    for (BoardPresence line : m_linesRead) EXPECT_EQ(line, BoardPresence::Cts);
    EXPECT_NE(Told().find("a board is in place while CTS is asserted, and has left once it is not"),
              std::string::npos)
        << Told();
}

// A port that has no modem-status lines (here a pseudo-terminal) cannot show
// the switch: the port's station ends at once and says why, with no board.
TEST_F(StationTest, AnUnreadableSwitchEndsThePortWithTheReason)
{
    m_plan.boards = 0;
    m_plan.presence = BoardPresence::Dsr;
    m_plan.readSwitch = nullptr;  // the port's own modem status
    auto lines = std::make_unique<CFakeLines>();
    CFakeLines& fake = *lines;
    record::CReportSink sink;
    sink.OpenOn(std::move(lines));
    m_plan.report = &sink;
    Start();
    ASSERT_TRUE(EndsWithin(10000));
    EXPECT_EQ(Sessions(), 0u);
    EXPECT_EQ(m_station.worstEnd.load(), BoardEnd::PortFailed);
    EXPECT_EQ(m_station.passed + m_station.failed, 0u);
    EXPECT_NE(Told().find("cannot read DSR ("), std::string::npos) << Told();
    const std::vector<std::string> records = fake.Lines();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].find("\"result\": \"port failed\""), std::string::npos) << records[0];
}

// The records are the line's evidence: while the report takes none, no new
// board is taken; once it takes them again, the kept record goes first.
TEST_F(StationTest, NoBoardIsTakenWhileTheReportKeepsNoRecords)
{
    m_plan.boards = 2;
    m_plan.presence = BoardPresence::Dsr;
    auto lines = std::make_unique<CFakeLines>();
    CFakeLines& fake = *lines;
    record::CReportSink sink;
    sink.OpenOn(std::move(lines));
    m_plan.report = &sink;
    fake.Refuse(true);
    Start();
    EXPECT_EQ(m_peer->Report(1, 20000).stopsReceived, 1u);
    // Board 1 leaves and board 2 is put in place.
    m_present = false;
    ASSERT_TRUE(Within(20000, [&] { return m_station.step == StationStep::AwaitingReport; }));
    m_present = true;
    // Its first record, the try once board 1 had left, and one more with board 2 in place.
    EXPECT_TRUE(Within(20000, [&] { return fake.Refused() >= 3; })) << "the kept record is not tried again";
    EXPECT_EQ(Sessions(), 1u) << "a board taken while its record could not be kept";
    EXPECT_EQ(m_station.step.load(), StationStep::AwaitingReport);
    fake.Refuse(false);
    EXPECT_EQ(m_peer->Report(2, 20000).stopsReceived, 2u);
    ASSERT_TRUE(EndsWithin(20000));
    const std::vector<std::string> records = fake.Lines();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_NE(records[0].find("\"board\": 1,"), std::string::npos) << records[0];
    EXPECT_NE(records[1].find("\"board\": 2,"), std::string::npos) << records[1];
}

// The records of a shift: where and by whom, the board's serial number, the
// pinned image's CRC, the wait for the board apart from its update, and the
// board's own log file, which holds that board's run and nothing of another.
TEST_F(StationTest, RecordsSayWhoWhereWhichBoardAndHowLongEachPartTook)
{
    m_plan.boards = 2;
    m_plan.presence = BoardPresence::Dsr;
    m_plan.stationId = "line 3";
    m_plan.operatorName = "ana";
    m_plan.logDir = m_dir.PathOf("");
    std::vector<std::pair<std::string, uint32_t>> asked;
    m_plan.askSerial = [&](SPortStation& station, uint32_t board) -> std::optional<std::string> {
        asked.emplace_back(station.name, board);
        return "SN-" + std::to_string(board);
    };
    CRecordingOutput pinOut;
    m_plan.choices.pinned = PinImage(m_plan.choices.path, "A1", false, g_fwKey, pinOut);
    ASSERT_TRUE(m_plan.choices.pinned);
    auto lines = std::make_unique<CFakeLines>();
    CFakeLines& fake = *lines;
    record::CReportSink sink;
    sink.OpenOn(std::move(lines));
    m_plan.report = &sink;
    Start();
    EXPECT_EQ(m_peer->Report(1, 20000).stopsReceived, 1u);
    // Board 2 is put in place a while after board 1 left: its wait, not its update.
    m_present = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    m_present = true;
    EXPECT_EQ(m_peer->Report(2, 20000).stopsReceived, 2u);
    ASSERT_TRUE(EndsWithin(20000));

    EXPECT_EQ(asked, (std::vector<std::pair<std::string, uint32_t>>{{m_station.name, 1}, {m_station.name, 2}}));
    const std::vector<std::string> records = fake.Lines();
    ASSERT_EQ(records.size(), 2u);
    char crc[32];
    std::snprintf(crc, sizeof crc, "\"image_crc\": \"%08X\"", static_cast<unsigned>(m_plan.choices.pinned->crc));
    for (size_t i = 0; i < records.size(); ++i) {
        const std::string& r = records[i];
        SCOPED_TRACE(r);
        EXPECT_NE(r.find("\"station\": \"line 3\", \"operator\": \"ana\""), std::string::npos);
        EXPECT_NE(r.find("\"serial\": \"SN-" + std::to_string(i + 1) + "\""), std::string::npos);
        EXPECT_NE(r.find(crc), std::string::npos);
        EXPECT_NE(r.find("\"result\": \"succeeded\""), std::string::npos);
    }
    auto number = [](const std::string& r, const std::string& key) {
        const size_t at = r.find("\"" + key + "\": ");
        return at == std::string::npos ? -1L : std::stol(r.substr(at + key.size() + 4));
    };
    EXPECT_GE(number(records[1], "waited_ms"), 500) << records[1];
    EXPECT_GT(number(records[1], "update_ms"), 0) << records[1];
    // The update is the same work for both boards; the wait is not.
    EXPECT_LT(number(records[1], "update_ms"), number(records[1], "waited_ms")) << records[1];

    for (uint32_t board = 1; board <= 2; ++board) {
        const std::string& r = records[board - 1];
        const size_t at = r.find("\"log\": \"");
        ASSERT_NE(at, std::string::npos) << r;
        const std::string path = r.substr(at + 8, r.find('"', at + 8) - at - 8);
        EXPECT_NE(path.find("SN-" + std::to_string(board) + "_"), std::string::npos) << path;
        const std::vector<uint8_t> bytes = test::ReadFileBytes(path);
        const std::string log(bytes.begin(), bytes.end());
        EXPECT_NE(log.find("Send link"), std::string::npos) << log;
        EXPECT_NE(log.find("board " + std::to_string(board) + ": Succeed"), std::string::npos) << log;
        EXPECT_EQ(log.find("board " + std::to_string(3 - board) + ": "), std::string::npos) << log;
    }
}

// A board whose erase is answered late: while the station waits, its row
// says for what and how long it may still wait, and the board's log file
// keeps the note the run told.
TEST_F(StationTest, ALongWaitShowsInThePortsRowAndTheBoardsLog)
{
    m_peer = test::MakeSimPeer();
    std::string error;
    ASSERT_TRUE(m_peer->Start("2:delay=4000", 0, &error)) << error;
    m_station.name = m_peer->PortName();
    m_plan.boardAfterBoard = false;
    m_plan.logDir = m_dir.PathOf("logs");
    std::filesystem::create_directory(m_plan.logDir);
    // A try of the erase: 30 reads of 203 ms, past the answer; told after 300 ms.
    m_plan.choices.timing = {.readConstantMs = 200, .longWaitNoteMs = 300};
    Start();
    std::string row;
    EXPECT_TRUE(Within(20000, [&] {
        row = ActivityText(m_station, true);
        return row.starts_with("waiting for the erase since ");
    })) << row;
    EXPECT_TRUE(std::regex_match(row, std::regex("waiting for the erase since [0-9]{2}:[0-9]{2}:[0-9]{2}, up to ([0-9]+ (h|min|s) )+more")))
        << row;
    ASSERT_TRUE(EndsWithin(20000));
    EXPECT_EQ(m_station.lastEnd, BoardEnd::Passed) << Told();
    std::string log;
    for (const auto& file : std::filesystem::directory_iterator(m_plan.logDir)) {
        const std::vector<uint8_t> bytes = test::ReadFileBytes(file.path().string());
        log.append(bytes.begin(), bytes.end());
    }
    const size_t note = log.find("Send eras...\r\nnote: still waiting for the boot loader to answer the erase: ");
    EXPECT_NE(note, std::string::npos) << log;
    EXPECT_LT(note, log.find("Ack eras ok !")) << log;
}

// A fixture or an image that fails every board ends the port after the
// failures in a row that the plan allows, and says why.
TEST_F(StationTest, FailuresInARowStopThePort)
{
    m_peer = test::MakeSimPeer();
    std::string error;
    ASSERT_TRUE(m_peer->Start("2+:code=13", 0, &error)) << error;
    m_station.name = m_peer->PortName();
    m_plan.boards = 0;
    m_plan.presence = BoardPresence::Dsr;
    m_plan.stopAfterFailures = 3;
    // Each board leaves at the first look and the next is there at the next.
    int reads = 0;
    m_plan.readSwitch = [&reads](CRsCom&, BoardPresence, bool& present) {
        present = reads++ % 2 == 1;
        return true;
    };
    Start();
    ASSERT_TRUE(EndsWithin(30000)) << Told();
    EXPECT_EQ(m_station.failed, 3u);
    EXPECT_EQ(m_station.passed, 0u);
    EXPECT_TRUE(m_station.stoppedAfterFailures);
    EXPECT_NE(Told().find("3 boards in a row failed on " + m_station.name +
                          ": the port is stopped; check the fixture and the image"),
              std::string::npos)
        << Told();
}

}  // namespace
}  // namespace vantix::station
