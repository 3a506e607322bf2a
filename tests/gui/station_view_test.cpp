// The station window's logic that needs no window: its command line, the
// station files it takes, and what its tiles and counters say of a line
// station run against the simulated boot loader (under Wine on the serial
// peer daemon's lines).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <regex>
#include <thread>

#include "gui/station_view.h"
#include "gui/window_args.h"
#include "support/image_builder.h"
#include "support/recording_output.h"
#include "support/sim_peer.h"
#include "support/temp_dir.h"

namespace vantix {
namespace {

TEST(WindowArgsTest, TakesAStationFileAndStart)
{
    // The last case puts --start before --station: the order of the arguments does not matter,
    // only that a file is named somewhere.
    const struct {
        std::vector<std::string> args;
        std::optional<std::string> file;
        bool start;
    } cases[] = {
        {{}, std::nullopt, false},
        {{"--station", "线 1.ini"}, "线 1.ini", false},
        {{"--start", "--station", "a.ini"}, "a.ini", true},
    };
    for (const auto& c : cases) {
        std::string error;
        const std::optional<SWindowArgs> args = ParseWindowArgs(c.args, &error);
        // Stops the test on a refusal, since the lines below read through the optional.
        ASSERT_TRUE(args) << error;
        EXPECT_EQ(args->stationFile, c.file);
        EXPECT_EQ(args->start, c.start);
    }
}

TEST(WindowArgsTest, RefusesWhatItDoesNotTakeWithTheUsage)
{
    const struct {
        std::vector<std::string> args;
        const char* why;
    } cases[] = {
        {{"--start"}, "--start starts a station: give it --station FILE"},
        {{"--station"}, "--station names no station file"},
        {{"--station", "a.ini", "--station", "b.ini"}, "--station is given twice"},
        {{"app.bin"}, "unknown argument 'app.bin'"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseWindowArgs(c.args, &error));
        // The whole message is compared: the reason, an empty line and the usage, with CR LF line
        // ends. A change to the usage text has to be made here too.
        EXPECT_EQ(error, std::string(c.why) + "\r\n\r\nusage: VANTIX.exe [--station FILE [--start]]");
    }
}

// A station file the window accepts for 1 to 16 ports, named from COM10 upwards: a count of 16
// ends at COM25. The keys list names the settings the file gives, so a test that adds a setting
// adds its key as well.
station::SStationFile FileWithPorts(size_t count)
{
    station::SStationFile file;
    file.setup.stationFile = "line.ini";
    file.setup.image = "app.bin";
    for (size_t i = 0; i < count; ++i) file.setup.ports.push_back("COM" + std::to_string(10 + i));
    file.keys = {"image", "ports"};
    return file;
}

TEST(StationViewTest, TheWindowRunsNamedPortsUpToSixteenWithAReportFile)
{
    // Sixteen is the last count accepted; the first case below is one more.
    EXPECT_EQ(WindowRefusal(FileWithPorts(16)), "");
    const struct {
        const char* name;
        std::function<void(station::SStationFile&)> change;
        const char* refusal;
    } cases[] = {
        {"17 ports", [](station::SStationFile& f) { f = FileWithPorts(17); },
         "line.ini: ports: 17 ports; the window shows at most 16: give the others a station file of their own"},
        {"no port", [](station::SStationFile& f) { f.setup.ports.clear(); }, "line.ini: names no port (ports = COM3 COM4 ...)"},
        {"match", [](station::SStationFile& f) {
             // With the ports cleared the file names none either, but the refusal expected is the
             // one about match, so match has to be judged before the empty port list.
             f.setup.ports.clear();
             f.setup.match = station::SPortMatch{};
         },
         "line.ini: match: the window runs the ports a station file names"},
        {"report on standard output", [](station::SStationFile& f) { f.setup.report = "-"; },
         "line.ini: report: '-' is standard output, which the window does not have; name a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes a fresh, acceptable file of two ports, so the refusal can only come
        // from that change.
        station::SStationFile file = FileWithPorts(2);
        c.change(file);
        // rfind from position 0 tests that the refusal begins with this text; what follows it is
        // left open.
        EXPECT_EQ(WindowRefusal(file).rfind(c.refusal, 0), 0u) << WindowRefusal(file);
    }
}

TEST(StationViewTest, TheFilesKeyOverridesTheWindowsAndIsNeverShown)
{
    SSettings window;
    window.fwKey[0] = 0x11;
    station::SStationFile file = FileWithPorts(1);
    // The file gives no key yet, so the window's own is used.
    EXPECT_EQ(WindowLineSetup(file, window).settings.fwKey, window.fwKey);
    FwKey own{};
    own[0] = 0x22;
    file.setup.settings.fwKey = own;
    file.keys.push_back("key");
    const station::SLineSetup setup = WindowLineSetup(file, window);
    EXPECT_EQ(setup.settings.fwKey, own);
    // The full line is compared, so a key added to it in whatever spelling would fail here.
    EXPECT_EQ(SetupLine(setup), "target A1, 115200 baud, 1 port, presence link");
    EXPECT_EQ(SetupLine(setup).find("22000000"), std::string::npos);
    EXPECT_EQ(ImageLine(setup, nullptr).find("22000000"), std::string::npos);
    // A null image means nothing is pinned yet, so the line can only give the file's name and say
    // when pinning happens.
    EXPECT_EQ(ImageLine(setup, nullptr), "app.bin  (pinned at START)");
    // A CRC given by the file is shown before START as eight hex digits, as the value the image
    // will be held to.
    file.setup.crc = 0x1A2B3C4D;
    EXPECT_EQ(ImageLine(WindowLineSetup(file, window), nullptr), "app.bin  (held to CRC 1A2B3C4D; pinned at START)");
}

TEST(StationViewTest, YieldIsRoundedDownAsTheReportRoundsIt)
{
    // The first number is the boards done, the second those that passed. No boards gives a dash
    // instead of a division by zero, and 2 of 3 is 66.66...%, cut to 66.6% where rounding to
    // nearest would give 66.7%.
    EXPECT_EQ(YieldOf({0, 0, 0}), "-");
    EXPECT_EQ(YieldOf({3, 2, 1}), "66.6%");
    EXPECT_EQ(YieldOf({4, 4, 0}), "100.0%");
}

// Two ports, the second device refusing a data packet: the tiles say PASS
// and FAIL with the reason, and the front called the window once for all
// the news it did not take.
TEST(StationViewTest, TilesOfAStationRunAgainstTheSimulatedBootLoader)
{
    const std::vector<std::unique_ptr<test::ISimPeer>> peers = test::MakeSimPeers(2);
    test::CTempDir dir;
    station::SLineSetup setup;
    setup.image = dir.Write("fw.bin", test::McuImage());
    // One board per port lets the run end by itself, which Wait below depends on.
    setup.boards = 1;
    for (size_t i = 0; i < peers.size(); ++i) {
        std::string error;
        // The second device refuses with code 4 at the step its script numbers 4, which the tile
        // further down reports as data packet 2.
        ASSERT_TRUE(peers[i]->Start(i == 1 ? "4:code=4" : "-", 0, &error)) << error;
        setup.ports.push_back(peers[i]->PortName());
    }
    // Declared before the line that reports to it, so it is destroyed after that line.
    CStationFront front(setup.ports.size());
    // Atomic because the sink can be called from the station's threads while this one waits.
    std::atomic<int> told{0};
    front.SetNewsSink([&] { ++told; });
    station::CLineStation line(setup, front);
    CRecordingOutput load;
    std::string error;
    ASSERT_EQ(line.Start(load, &error), station::CLineStation::StartEnd::Started) << error;
    line.Wait();
    // The sink is called for the first news and then stays quiet until TakeNews is called. Nothing
    // takes news during the run, so however much arrives, the count stays at 1.
    EXPECT_EQ(told, 1) << "news the window has not taken is told once";

    const SStationNews news = front.TakeNews();
    const std::vector<station::SPortStation*> ports = line.Ports();
    // Checked before the tiles are indexed below.
    ASSERT_EQ(news.tiles.size(), 2u);
    const STileView passed = TileViewOf(*ports[0], news.tiles[0]);
    EXPECT_EQ(passed.port, setup.ports[0]);
    EXPECT_EQ(passed.board, "board 1");
    EXPECT_EQ(passed.result, "PASS");
    EXPECT_EQ(passed.tone, TileTone::Pass);
    EXPECT_EQ(passed.reason, "");
    EXPECT_EQ(passed.progress.position, passed.progress.maximum);
    // Progress counts packets of 128 bytes: the image of 0x6000 bytes makes 192.
    EXPECT_EQ(passed.progress.maximum, test::McuImage().size() / 128);
    const STileView failed = TileViewOf(*ports[1], news.tiles[1]);
    EXPECT_EQ(failed.result, "FAIL");
    EXPECT_EQ(failed.tone, TileTone::Fail);
    EXPECT_EQ(failed.reason, "data packet 2: code 04, a wrong value");
    EXPECT_NE(failed.note.find("refused the data packet 2 with code 04"), std::string::npos) << failed.note;
    const SStationCounts counts = CountsOf(ports);
    EXPECT_EQ(counts.boards, 2u);
    EXPECT_EQ(YieldOf(counts), "50.0%");

    // TakeNews above has emptied the news, so this notice is the first untaken one and calls the
    // sink again.
    front.StationNotice(MessageKind::Warning, "the image file changed");
    EXPECT_EQ(told, 2) << "taken news is told again";
    EXPECT_EQ(front.TakeNews().notices.back().text, "the image file changed");
}

// The operator's field with serial numbers asked on two ports: it names the
// port whose turn it is, board and all, and takes a word only then; the
// number typed under that name reaches that port's board. The others show
// on their tiles that they wait in line.
TEST(StationViewTest, TheFieldNamesThePortTheNumberTypedGoesTo)
{
    const std::vector<std::unique_ptr<test::ISimPeer>> peers = test::MakeSimPeers(2);
    test::CTempDir dir;
    station::SLineSetup setup;
    setup.image = dir.Write("fw.bin", test::McuImage());
    setup.boards = 1;
    // Makes a port wait for a number from the operator before it goes on with its board.
    setup.askSerials = true;
    for (const auto& peer : peers) {
        std::string error;
        ASSERT_TRUE(peer->Start("-", 0, &error)) << error;
        setup.ports.push_back(peer->PortName());
    }
    CStationFront front(setup.ports.size());
    station::CLineStation line(setup, front);
    CRecordingOutput load;
    std::string error;
    ASSERT_EQ(line.Start(load, &error), station::CLineStation::StartEnd::Started) << error;
    // Null stands for no port having the turn; the field is then the default one, which wants
    // nothing.
    EXPECT_EQ(OperatorFieldOf(nullptr), SOperatorField{});

    std::map<std::string, std::string> typedFor;  // port -> the number typed under its name
    for (int n = 1; n <= 2; ++n) {
        // The match results in named point into field.label, so field lives outside the waiting
        // loop and must not change until named has been used for the last time in this round.
        SOperatorField field;
        std::smatch named;
        const std::regex label("Serial for (\\S+), board 1");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            field = OperatorFieldOf(line.WordTurn());
            // The port just served is passed over: its name can still be in the field for a moment
            // after its number was given, and a number typed then would be counted for the wrong
            // port.
            if (field.wanted && std::regex_match(field.label, named, label) && !typedFor.count(named[1])) break;
            ASSERT_LT(std::chrono::steady_clock::now(), until) << field.label;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Only in the first round is another port still waiting; in the second, the other one
        // already has its number.
        if (n == 1) {
            // The other port, once in line, says so on its tile.
            const std::vector<station::SPortStation*> ports = line.Ports();
            const size_t other = ports[0]->name == named[1] ? 1 : 0;
            // Each call takes the front's news afresh, so the step printed on a timeout may be
            // newer than the one last compared.
            auto step = [&] { return TileViewOf(*ports[other], front.TakeNews().tiles[other]).step; };
            const auto inLine = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (step() != "board 1: in line for its serial number") {
                ASSERT_LT(std::chrono::steady_clock::now(), inLine) << step();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        // Numbers follow the order of the turns, not of the ports: whichever port is asked first
        // gets SN-1.
        typedFor[named[1]] = "SN-" + std::to_string(n);
        // The word is given without a port name and goes to the port whose turn it is. That is why
        // the label has to be read first, and why true is expected while a port is waiting.
        EXPECT_TRUE(line.OperatorWord(typedFor[named[1]]));
    }
    line.Wait();
    EXPECT_FALSE(OperatorFieldOf(line.WordTurn()).wanted);
    // Compared by port name, so two numbers that reached each other's boards would show.
    for (const station::SPortStation* port : line.Ports()) EXPECT_EQ(port->Serial(), typedFor[port->name]) << port->name;
}

}  // namespace
}  // namespace vantix
