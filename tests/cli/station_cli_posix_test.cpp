// vantix update as a production station: board after board on a line of
// simulated boards (--repeat), the records of --report, and the JSON of
// vantix check --json, each record validated against its documented schema.

#include <gtest/gtest.h>

#include <signal.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/sim_device.h"
#include "sim/sim_fault.h"
#include "support/image_builder.h"
#include "support/run_process.h"
#include "support/temp_dir.h"
#include "support/terminal_session.h"
#include "support/text_image_writer.h"

namespace vantix {
namespace {

using test::Bytes;

// A line of boards, each with its own faults ("-" for none); with baudTiming,
// every answer takes the wire time of its frame at that rate.
std::unique_ptr<CSimDevice> StartLine(const std::vector<std::string>& boards, uint32_t swapMs = 1200,
                                      uint32_t baudTiming = 0)
{
    SSimOptions options;
    options.boardSwapMs = swapMs;
    options.baudTiming = baudTiming;
    for (const std::string& faults : boards) {
        std::string error;
        auto parsed = ParseSimFaultList(faults, &error);
        EXPECT_TRUE(parsed.has_value()) << error;
        options.boards.push_back(parsed.value_or(std::vector<SSimFault>{}));
    }
    auto device = std::make_unique<CSimDevice>(options);
    std::string error;
    EXPECT_TRUE(device->StartOnPty(&error)) << error;
    return device;
}

// Validates `path` against the schema in docs/ with the validator script:
// "" when every document holds, else what the validator said.
std::string SchemaViolations(const std::string& schema, const std::string& path, bool lines)
{
    std::vector<std::string> args = {VANTIX_JSON_VALIDATOR, std::string(VANTIX_DOCS_DIR) + "/" + schema, path};
    if (lines) args.push_back("--lines");
    const test::SProcessResult r = test::RunProcess("/usr/bin/python3", args);
    return r.exitCode == 0 ? "" : r.out + r.err;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// True once `holds` does, false when it has not within `limit`.
template <typename Predicate>
bool Eventually(Predicate holds, std::chrono::seconds limit = std::chrono::seconds(20))
{
    for (const auto start = std::chrono::steady_clock::now(); !holds();) {
        if (std::chrono::steady_clock::now() - start > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Until the device has received `count` more frames: a station that looks
// whether a board is still there sends a link packet each time.
bool ReceivesFrames(const CSimDevice& device, uint32_t count)
{
    const uint32_t until = device.Report().framesReceived + count;
    return Eventually([&] { return device.Report().framesReceived >= until; });
}

// Waits in a shell script until FILE holds TEXT (a grep pattern), or until
// the process PID has ended.
std::string ShellWaitFor(const std::string& file, const std::string& text)
{
    return "until grep -q '" + text + "' \"" + file + "\" 2>/dev/null; do kill -0 $pid 2>/dev/null || break; sleep 0.05; done; ";
}

// Three boards on one line, the second refusing a data packet: each is
// updated in turn, the failed one is not taken for the next, each result is
// logged with its number, counted in the summary and kept in the report.
TEST(VantixStation, RepeatUpdatesBoardAfterBoard)
{
    test::CTempDir dir;
    const Bytes image = test::McuImage();
    const std::string path = dir.Write("image.bin", image);
    auto line = StartLine({"-", "4:code=4", "-"});
    const std::string report = dir.PathOf("report.jsonl");
    const test::SProcessResult r = test::RunProcess(
        VANTIX_EXE, {"update", "--repeat", "3", "-b", "460800", "-c", line->DevicePath(), "--report", report, path});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;  // one board failed
    EXPECT_NE(r.out.find("board 1: Succeed\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("board 2: Fail (data packet 2: code 04, a wrong value)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("board 3: Succeed\n"), std::string::npos) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("DEVICE +BOARDS +PASSED +FAILED\n" + line->DevicePath() +
                                                    " +3 +2 +1\n")))
        << r.out;

    const SSimReport sim = line->Report();
    ASSERT_EQ(sim.boardsDone.size(), 3u);
    EXPECT_EQ(sim.boardsDone[0].image, image);
    EXPECT_FALSE(sim.boardsDone[1].ended);
    EXPECT_EQ(sim.boardsDone[2].image, image);
    EXPECT_TRUE(sim.boardsDone[2].ended);

    const std::string records = ReadText(report);
    EXPECT_EQ(SchemaViolations("report-record.schema.json", report, true), "");
    const std::vector<std::string> lines = Lines(records);
    ASSERT_EQ(lines.size(), 3u) << records;
    for (int board = 1; board <= 3; ++board) {
        const std::string& rec = lines[static_cast<size_t>(board - 1)];
        EXPECT_NE(rec.find("\"port\": \"" + line->DevicePath() + "\", \"board\": " + std::to_string(board)),
                  std::string::npos)
            << rec;
        EXPECT_NE(rec.find("\"image_size\": " + std::to_string(image.size())), std::string::npos) << rec;
    }
    EXPECT_NE(lines[1].find("\"result\": \"failed\", \"stage\": \"data\", \"packet\": 2, \"code\": \"04\", \"reason\": "
                            "\"data packet 2: code 04, a wrong value\", \"bytes_acknowledged\": 128"),
              std::string::npos)
        << lines[1];
    EXPECT_NE(lines[2].find("\"result\": \"succeeded\", \"stage\": null"), std::string::npos) << lines[2];
}

// A station killed in the data stage (kill -9) and started again at once on
// the same line of boards: the device's answer to the killed run's last data
// packet comes just after the new station's first link packet. The board
// takes that link for an operator's pull and leaves; the next comes 1.1 s
// later. Taken for the link's answer, the stray sent the erase to a line with
// no linked board, which then waited some 19 minutes in "Send eras...". The
// first board answers its data a little late (40 ms, as a board busy with
// its flash), so that the stray reliably comes after the restarted station's
// first link, as it did in most tries with the boards answering at once.
TEST(VantixStation, AStationStartedAgainAfterAKillUpdatesTheNextBoards)
{
    test::CTempDir dir;
    const Bytes image = test::McuImage();
    const std::string path = dir.Write("image.bin", image);
    auto line = StartLine({"3+:delay=40", "-", "-", "-", "-", "-"}, 1100, 115200);
    {
        test::CChildProcess killed;
        ASSERT_TRUE(killed.Start(VANTIX_EXE, {"update", "--repeat", "6", "-c", line->DevicePath(), path}));
        // In the data stage: the link, the erase and a few data packets.
        ASSERT_TRUE(Eventually([&] { return line->Report().framesReceived >= 8 || killed.Ended(); }));
        ASSERT_FALSE(killed.Ended());
        killed.Kill();
    }
    const std::string report = dir.PathOf("r.jsonl");
    test::CChildProcess again;
    ASSERT_TRUE(again.Start(VANTIX_EXE, {"update", "--repeat", "2", "-c", line->DevicePath(), "--report", report, path},
                            dir.PathOf("out"), dir.PathOf("err")));
    // Two boards take some 10 s at this rate; one erase sent to no board, 19 minutes.
    const bool ended = Eventually([&] { return again.Ended(); }, std::chrono::seconds(120));
    if (!ended) again.Kill();
    const std::string out = ReadText(dir.PathOf("out")) + ReadText(dir.PathOf("err"));
    ASSERT_TRUE(ended) << "the restarted station hung\n" << out;
    EXPECT_EQ(again.ExitCode(), 0) << out;
    EXPECT_NE(out.find("board 1: Succeed\n"), std::string::npos) << out;
    EXPECT_NE(out.find("board 2: Succeed\n"), std::string::npos) << out;
    const std::vector<std::string> records = Lines(ReadText(report));
    ASSERT_EQ(records.size(), 2u) << ReadText(report);
    for (const std::string& rec : records) EXPECT_NE(rec.find("\"result\": \"succeeded\""), std::string::npos) << rec;
    const SSimReport sim = line->Report();
    ASSERT_EQ(sim.boardsDone.size(), 3u) << out;
    EXPECT_FALSE(sim.boardsDone[0].ended) << "the killed station's board";
    EXPECT_EQ(sim.boardsDone[1].image, image);
    EXPECT_EQ(sim.boardsDone[2].image, image);
}

// Two ports at once, each with a line of its own: each port counts its own
// boards; the records of both go to one report, whole.
TEST(VantixStation, EachPortIsAStationOfItsOwn)
{
    test::CTempDir dir;
    const Bytes image = test::McuImage();
    const std::string path = dir.Write("image.bin", image);
    auto first = StartLine({"-", "-"});
    auto second = StartLine({"2:code=13", "-"});  // its first board fails the erase
    const std::string report = dir.PathOf("report.jsonl");
    const test::SProcessResult r =
        test::RunProcess(VANTIX_EXE, {"update", "--repeat=2", "-b", "460800", "-c", first->DevicePath(), "-c",
                                      second->DevicePath(), "--report", report, path});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(first->DevicePath() + " +2 +2 +0\n"))) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(second->DevicePath() + " +2 +1 +1\n"))) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("all +4 +3 +1\n"))) << r.out;
    EXPECT_NE(r.out.find(std::string("[") + second->DevicePath() +
                         "] board 1: Fail (erase: code 0D, the erase failed)"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(first->Report().boardsDone.at(1).image, image);
    EXPECT_EQ(second->Report().boardsDone.at(1).image, image);
    EXPECT_EQ(SchemaViolations("report-record.schema.json", report, true), "");
    EXPECT_EQ(Lines(ReadText(report)).size(), 4u);
}

// --repeat without a count goes on until stopped; a stop while it waits for
// the next board ends the station without failing a board.
TEST(VantixStation, RepeatWithoutCountGoesOnUntilStopped)
{
    test::CTempDir dir;
    const Bytes image = test::McuImage();
    const std::string path = dir.Write("image.bin", image);
    auto line = StartLine({"-", "-"});
    const std::string script =
        "\"$0\" update --repeat -b 460800 -c \"$1\" --report - \"$2\" > \"$3\" 2> \"$3.err\" & pid=$!; "
        "until [ $(grep -c '\"result\"' \"$3\") -ge 2 ]; do kill -0 $pid 2>/dev/null || break; sleep 0.05; done; "
        "sleep 0.5; kill -INT $pid; wait $pid; rc=$?; cat \"$3.err\" >&2; cat \"$3\"; exit $rc";
    const test::SProcessResult r =
        test::RunProcess("/bin/sh", {"-c", script, VANTIX_EXE, line->DevicePath(), path, dir.PathOf("out")});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // --report -: standard output holds the records only; the log and the summary went to standard error.
    const std::vector<std::string> records = Lines(r.out);
    ASSERT_EQ(records.size(), 2u) << r.out;
    for (const std::string& rec : records) EXPECT_TRUE(rec.starts_with("{\"program\": \"vantix\"")) << rec;
    EXPECT_NE(r.err.find("board 2: Succeed"), std::string::npos) << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex(line->DevicePath() + " +2 +2 +0\n"))) << r.err;
    EXPECT_EQ(line->Report().boardsDone.size(), 2u);
}

// --watch on a port named with --com: each time the port appears it is a
// board. The simulated device appears at a path for one update and goes away
// after it (vantix sim --link PATH --once), twice, as two boards that bring
// their own adapter; a stop ends the watch.
TEST(VantixStation, WatchUpdatesANamedPortEachTimeItAppears)
{
    test::CTempDir dir;
    const Bytes image = test::McuImage();
    const std::string path = dir.Write("image.bin", image);
    const std::string port = dir.PathOf("board-port");
    const std::string script =
        "\"$0\" update --watch -c \"$1\" -b 460800 --report \"$3\" \"$2\" > \"$4\" 2>&1 & pid=$!; " +
        ShellWaitFor("$4", "note: watching for serial ports") +
        "\"$0\" sim --link \"$1\" --once --out \"$4.1\" > /dev/null 2>&1 || echo sim1 failed; " +
        // The board is swapped: its port is away until the station has seen it go.
        ShellWaitFor("$4", "went away; the next board comes with it") +
        "\"$0\" sim --link \"$1\" --once --out \"$4.2\" > /dev/null 2>&1 || echo sim2 failed; "
        "until [ $(cat \"$3\" 2>/dev/null | grep -c '\"result\"') -ge 2 ]; do kill -0 $pid 2>/dev/null || break; sleep 0.05; done; "
        "kill -INT $pid; wait $pid; rc=$?; cat \"$4\"; exit $rc";
    const test::SProcessResult r =
        test::RunProcess("/bin/sh", {"-c", script, VANTIX_EXE, port, path, dir.PathOf("report.jsonl"), dir.PathOf("out")});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out.find("failed"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[" + port + "] board 1: Succeed\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[" + port + "] board 2: Succeed\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[" + port + "] note: " + port + " went away; the next board comes with it\n"), std::string::npos)
        << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(port + " +2 +2 +0\n"))) << r.out;
    EXPECT_EQ(test::ReadFileBytes(dir.PathOf("out.1")), image);
    EXPECT_EQ(test::ReadFileBytes(dir.PathOf("out.2")), image);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(port))) << "the link outlived its device";
    EXPECT_EQ(SchemaViolations("report-record.schema.json", dir.PathOf("report.jsonl"), true), "");
}

// One device that stays in its boot loader after each update, as a board
// does that the station itself brings back with its reset lines: one board,
// however long the station waits, never five.
TEST(VantixStation, ABoardThatStaysIsOneBoard)
{
    test::CTempDir dir;
    const Bytes image = test::McuImage();
    const std::string path = dir.Write("image.bin", image);
    SSimOptions options;
    CSimDevice device(options);
    std::string error;
    ASSERT_TRUE(device.StartOnPty(&error)) << error;
    const std::string report = dir.PathOf("report.jsonl");
    const std::string pidFile = dir.PathOf("pid");
    const std::string script =
        "\"$0\" update --repeat 5 --reset dtr-reset -b 460800 -c \"$1\" --report \"$2\" \"$3\" > \"$4\" 2>&1 & pid=$!; "
        "echo $pid > \"$5\"; wait $pid; rc=$?; cat \"$4\"; exit $rc";
    auto station = std::async(std::launch::async, [&] {
        return test::RunProcess("/bin/sh", {"-c", script, VANTIX_EXE, device.DevicePath(), report, path,
                                            dir.PathOf("out"), pidFile});
    });
    // The station looks again and again whether the board has left, and it never has.
    EXPECT_TRUE(device.WaitForStop(20000, 1));
    EXPECT_TRUE(ReceivesFrames(device, 5));
    ASSERT_TRUE(Eventually([&] { return !ReadText(pidFile).empty(); }));
    kill(std::stoi(ReadText(pidFile)), SIGINT);
    const test::SProcessResult r = station.get();
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("board 1: Succeed"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("board 2:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("a board has left once its boot loader no longer answers the link after the reset steps"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(device.DevicePath() + " +1 +1 +0\n"))) << r.out;
    EXPECT_EQ(Lines(ReadText(report)).size(), 1u) << ReadText(report);
    EXPECT_EQ(device.Report().stopsReceived, 1u);
}

// A port that goes away while the station waits for a failed board to be
// pulled is recorded once, as a port that failed; it adds no board.
TEST(VantixStation, APortThatGoesAwayBetweenBoardsIsNoBoard)
{
    test::CTempDir dir;
    const std::string path = dir.Write("image.bin", test::McuImage());
    SSimOptions options;
    options.faults = *ParseSimFaultList("3:code=4", nullptr);  // the first data packet is refused
    auto device = std::make_unique<CSimDevice>(options);
    std::string error;
    ASSERT_TRUE(device->StartOnPty(&error)) << error;
    const std::string port = device->DevicePath();
    const std::string report = dir.PathOf("report.jsonl");
    auto station = std::async(std::launch::async, [&] {
        return test::RunProcess(VANTIX_EXE, {"update", "--repeat", "-b", "460800", "-c", port, "--report", report, path});
    });
    // The failed board stays in its boot loader: the station looks whether it has left.
    EXPECT_TRUE(Eventually([&] { return !Lines(ReadText(report)).empty(); }));
    EXPECT_TRUE(ReceivesFrames(*device, 2));
    device.reset();  // the adapter is pulled
    const test::SProcessResult r = station.get();
    EXPECT_EQ(r.exitCode, 4) << r.out << r.err;
    EXPECT_NE(r.out.find("board 1: Fail"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("board 2:"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("the serial port went away after board 1"), std::string::npos) << r.err;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(port + " +1 +0 +1\n"))) << r.out;
    const std::vector<std::string> records = Lines(ReadText(report));
    ASSERT_EQ(records.size(), 2u) << ReadText(report);
    EXPECT_NE(records[0].find("\"board\": 1"), std::string::npos) << records[0];
    EXPECT_NE(records[0].find("\"result\": \"failed\""), std::string::npos) << records[0];
    EXPECT_NE(records[1].find("\"result\": \"port failed\""), std::string::npos) << records[1];
    EXPECT_NE(records[1].find("went away after board 1"), std::string::npos) << records[1];
    EXPECT_EQ(SchemaViolations("report-record.schema.json", report, true), "");
}

// --presence operator: the next board is taken when the operator says it is
// in place, a line on standard input, and not before.
TEST(VantixStation, OperatorSaysWhenTheNextBoardIsInPlace)
{
    test::CTempDir dir;
    const std::string path = dir.Write("image.bin", test::McuImage());
    CSimDevice device(SSimOptions{});
    std::string error;
    ASSERT_TRUE(device.StartOnPty(&error)) << error;
    const std::string fifo = dir.PathOf("operator");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string errors = dir.PathOf("err");
    auto station = std::async(std::launch::async, [&] {
        return test::RunProcess("/bin/sh", {"-c", "exec \"$0\" update --repeat 2 --presence operator -b 460800 -c \"$1\" \"$2\" < \"$3\" 2> \"$4\"",
                                            VANTIX_EXE, device.DevicePath(), path, fifo, errors});
    });
    ::signal(SIGPIPE, SIG_IGN);  // a station that ended early fails the test, not the test program
    const int word = open(fifo.c_str(), O_WRONLY);  // waits for the station to open its end
    ASSERT_GE(word, 0);
    EXPECT_TRUE(device.WaitForStop(20000, 1));
    // The station asks for the next board and waits for the operator's word.
    const std::string asked = "put board 2 on " + device.DevicePath() + " in place, then press Enter";
    EXPECT_TRUE(Eventually([&] { return ReadText(errors).find(asked) != std::string::npos; })) << ReadText(errors);
    EXPECT_EQ(device.Report().sessions, 1u) << "a board taken before the operator said so";
    ASSERT_EQ(write(word, "\n", 1), 1);
    EXPECT_TRUE(device.WaitForStop(20000, 2));
    close(word);
    const test::SProcessResult r = station.get();
    EXPECT_EQ(r.exitCode, 0) << r.out << ReadText(errors);
    EXPECT_NE(r.out.find("board 2: Succeed"), std::string::npos) << r.out;
}

// Nothing the command writes may land in the image it sends: a report or a
// redirected log that is the image (by another name, too) is refused first.
TEST(VantixStation, ReportOrLogThatIsTheImageIsRefused)
{
    test::CTempDir dir;
    const Bytes image = test::McuImage();
    const std::string path = dir.Write("image.bin", image);
    const std::string other = dir.PathOf("other-name.bin");
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    for (const std::string& report : {path, other}) {
        SCOPED_TRACE(report);
        const test::SProcessResult r =
            test::RunProcess(VANTIX_EXE, {"update", "--repeat", "3", "-c", "/dev/null", "--report", report, path});
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find("is the image itself"), std::string::npos) << r.err;
    }
    const test::SProcessResult log = test::RunProcess(
        "/bin/sh", {"-c", "exec \"$0\" update -c /dev/null \"$1\" >> \"$2\"", VANTIX_EXE, path, other});
    EXPECT_EQ(log.exitCode, 2) << log.err;
    EXPECT_NE(log.err.find("standard output goes to the image"), std::string::npos) << log.err;
    EXPECT_EQ(test::ReadFileBytes(path), image);
}

// Every attempt leaves a record: target bytes or an image refused before
// any port, once or with --repeat, on the command line or from a station
// file, give each port one refused record with the reason, which holds to
// the schema and which vantix report counts apart from the boards.
TEST(VantixStation, ARefusedAttemptLeavesARecord)
{
    test::CTempDir dir;
    const std::string image = dir.Write("image.bin", test::McuImage());
    const std::string bad = dir.Write("bad.bin", Bytes(64, 0));
    auto line = StartLine({"-"});
    const std::string text = "[station]\nimage = image.bin\nports = " + line->DevicePath() +
                             "\ncrc = 00000000\nreport = from-file.jsonl\n";
    const std::string station = dir.Write("line.ini", Bytes(text.begin(), text.end()));
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string report;
        size_t records;
        const char* reason;
    } cases[] = {
        {"image, --sim", {"--sim", "--report", dir.PathOf("a.jsonl"), bad}, dir.PathOf("a.jsonl"), 1, "image refused: "},
        {"target, --repeat", {"-c", line->DevicePath(), "--repeat", "2", "-t", "A0", "--report", dir.PathOf("b.jsonl"), image},
         dir.PathOf("b.jsonl"), 1, "target bytes refused"},
        {"image, two ports", {"-c", line->DevicePath(), "-c", dir.PathOf("no-such-port"), "--report", dir.PathOf("c.jsonl"), bad},
         dir.PathOf("c.jsonl"), 2, "image refused: "},
        {"crc, station file", {"--station", station}, dir.PathOf("from-file.jsonl"), 1,
         "the image has the CRC "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"update"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const test::SProcessResult r = test::RunProcess(VANTIX_EXE, args);
        EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
        const std::vector<std::string> records = Lines(ReadText(c.report));
        ASSERT_EQ(records.size(), c.records) << ReadText(c.report);
        for (const std::string& record : records) {
            EXPECT_NE(record.find("\"result\": \"refused\", \"stage\": \"image check\""), std::string::npos) << record;
            EXPECT_NE(record.find(std::string("\"reason\": \"") + c.reason), std::string::npos) << record;
        }
        EXPECT_EQ(SchemaViolations("report-record.schema.json", c.report, true), "");
        const test::SProcessResult summary = test::RunProcess(VANTIX_EXE, {"report", "--json", c.report});
        EXPECT_EQ(summary.exitCode, 0) << summary.err;
        EXPECT_NE(summary.out.find("\"refused\": {\"records\": " + std::to_string(c.records) + ", "), std::string::npos)
            << summary.out;
        EXPECT_NE(summary.out.find("\"total\": {\"boards\": 0, "), std::string::npos) << summary.out;
    }
    EXPECT_EQ(line->Report().framesReceived, 0u) << "a board was touched";
}

// A station file's report or log folder that is the station file itself
// (by any name) is refused before any board: the file stays as it was.
TEST(VantixStation, AStationFileThatWouldTakeItsOwnRecordsIsRefused)
{
    test::CTempDir dir;
    dir.Write("image.bin", test::McuImage());
    auto line = StartLine({"-"});
    for (const char* key : {"report", "log-dir"}) {
        SCOPED_TRACE(key);
        const std::string text = "[station]\nimage = image.bin\nports = " + line->DevicePath() +
                                 "\nbaud = 460800\nboards = 1\n" + key + " = ./line.ini\n";
        const std::string station = dir.Write("line.ini", Bytes(text.begin(), text.end()));
        const test::SProcessResult r = test::RunProcess(VANTIX_EXE, {"update", "--station", station});
        EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
        EXPECT_NE(r.err.find("is the station file itself"), std::string::npos) << r.err;
        EXPECT_EQ(ReadText(station), text);
    }
    // The log redirected into it: refused, and the refusal goes elsewhere.
    const std::string text = "[station]\nimage = image.bin\nports = " + line->DevicePath() + "\nboards = 1\n";
    const std::string station = dir.Write("line.ini", Bytes(text.begin(), text.end()));
    const test::SProcessResult log = test::RunProcess(
        "/bin/sh", {"-c", "exec \"$0\" update --station \"$1\" >> \"$1\"", VANTIX_EXE, station});
    EXPECT_EQ(log.exitCode, 2) << log.err;
    EXPECT_NE(log.err.find("standard output goes to the station file"), std::string::npos) << log.err;
    EXPECT_EQ(ReadText(station), text);
    EXPECT_EQ(line->Report().framesReceived, 0u) << "a board was touched";
}

// A report that the disk no longer takes (here a file-size limit): said at
// once, no new board taken, no torn line, and the record kept is not lost
// but told at the end.
TEST(VantixStation, AReportThatCannotBeWrittenStopsTheLine)
{
    test::CTempDir dir;
    const std::string path = dir.Write("image.bin", test::McuImage());
    auto line = StartLine(std::vector<std::string>(8, "-"));
    const std::string report = dir.PathOf("report.jsonl");
    const std::string pidFile = dir.PathOf("pid");
    const std::string limited = dir.Write(
        "limited.sh", test::TextBytes("ulimit -f 2; echo $$ > \"$PIDF\"; exec \"$VANTIX\" update --repeat 8 -b 460800 "
                                      "-c \"$PORT\" --report \"$REPORT\" \"$IMAGE\"\n"));
    // Through a pipe: the limit would hold for the captured output as well.
    auto station = std::async(std::launch::async, [&] {
        return test::RunProcess("/bin/sh", {"-c", "{ /bin/sh \"$0\" 2>&1; echo \"exit status $?\"; } | cat", limited},
                                {{"PIDF", pidFile}, {"VANTIX", VANTIX_EXE}, {"PORT", line->DevicePath()},
                                 {"REPORT", report}, {"IMAGE", path}});
    });
    // The line stops: no board for a while.
    uint32_t boards = 0;
    for (auto quietSince = std::chrono::steady_clock::now();
         std::chrono::steady_clock::now() - quietSince < std::chrono::seconds(4);) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto now = static_cast<uint32_t>(line->BoardsDone());
        if (now != boards) quietSince = std::chrono::steady_clock::now();
        boards = now;
    }
    const std::string pidText = ReadText(pidFile);
    ASSERT_FALSE(pidText.empty());
    kill(std::stoi(pidText), SIGINT);
    const test::SProcessResult r = station.get();
    EXPECT_NE(r.out.find("\nexit status 5\n"), std::string::npos) << r.out;  // every board passed; records lost

    const std::vector<std::string> written = Lines(ReadText(report));
    ASSERT_GE(written.size(), 1u) << r.out;
    EXPECT_EQ(ReadText(report).back(), '\n') << "a torn last line";
    EXPECT_EQ(SchemaViolations("report-record.schema.json", report, true), "");
    // The board whose record could not be written was the last one taken.
    EXPECT_EQ(boards, written.size() + 1) << r.out;
    const size_t said = r.out.find("error: the report " + report + " cannot be written (File too large): 1 record(s) kept; "
                                   "no new board is taken until it can");
    EXPECT_NE(said, std::string::npos) << r.out;
    const size_t kept = r.out.find("error: 1 record(s) could not be written to the report " + report + "; here they are:\n");
    ASSERT_NE(kept, std::string::npos) << r.out;
    EXPECT_LT(said, kept);
    EXPECT_NE(r.out.find("\"board\": " + std::to_string(boards) + ",", kept), std::string::npos) << r.out;
}

// vantix sim --link never replaces a file that is there.
TEST(VantixStation, SimLinkLeavesAnExistingFileAlone)
{
    test::CTempDir dir;
    const std::string taken = dir.Write("taken", Bytes{1, 2, 3});
    const test::SProcessResult r = test::RunProcess(VANTIX_EXE, {"sim", "--link", taken, "--once"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("cannot make the link " + taken), std::string::npos) << r.err;
    EXPECT_EQ(test::ReadFileBytes(taken), (Bytes{1, 2, 3}));
}

// A port that does not open is a record too; a report that cannot be
// opened is refused before any port is.
TEST(VantixStation, ReportKeepsAPortThatDidNotOpen)
{
    test::CTempDir dir;
    const std::string path = dir.Write("image.bin", test::McuImage());
    const std::string report = dir.PathOf("report.jsonl");
    const test::SProcessResult r =
        test::RunProcess(VANTIX_EXE, {"update", "-c", dir.PathOf("no-such-port"), "--report", report, path});
    EXPECT_EQ(r.exitCode, 4) << r.err;
    EXPECT_EQ(SchemaViolations("report-record.schema.json", report, true), "");
    EXPECT_NE(ReadText(report).find("\"result\": \"port failed\""), std::string::npos) << ReadText(report);

    const test::SProcessResult unopened = test::RunProcess(
        VANTIX_EXE, {"update", "-c", dir.PathOf("no-such-port"), "--report", dir.PathOf("no/dir/r.jsonl"), path});
    EXPECT_EQ(unopened.exitCode, 2) << unopened.err;
    EXPECT_NE(unopened.err.find("cannot open the report"), std::string::npos) << unopened.err;
}

// A report that is a fifo is refused at once, before any board, rather than
// waiting without a word for a program to read it; a name that leads to
// standard output (a pipe here) takes the records as - does.
TEST(VantixStation, AReportThatIsAFifoIsRefusedAtOnce)
{
    test::CTempDir dir;
    const std::string path = dir.Write("image.bin", test::McuImage());
    const std::string fifo = dir.PathOf("report.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto line = StartLine({"-"});
    const test::SProcessResult r = test::RunProcess(
        "/bin/sh", {"-c", "exec timeout 60 \"$0\" update -c \"$1\" --report \"$2\" \"$3\"", VANTIX_EXE,
                    line->DevicePath(), fifo, path});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("cannot open the report " + fifo + ": it is a fifo; records go to a regular file, a terminal "
                         "or standard output (-)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(line->Report().framesReceived, 0u) << "a board was touched";

    const test::SProcessResult toOutput = test::RunProcess(
        VANTIX_EXE, {"update", "-q", "-b", "460800", "-c", line->DevicePath(), "--report", "/dev/stdout", path});
    EXPECT_EQ(toOutput.exitCode, 0) << toOutput.err;
    EXPECT_NE(toOutput.out.find("\"result\": \"succeeded\""), std::string::npos) << toOutput.out;
}

// vantix check --json: one object that holds to its schema, for an image
// that passes, one that is refused, and target bytes that are refused.
TEST(VantixCheckJson, ResultHoldsToItsSchema)
{
    test::CTempDir dir;
    const Bytes image = test::McuImage();
    const std::string path = dir.Write("image.bin", image);
    const struct {
        const char* target;
        int exitCode;
        const char* expected;
    } cases[] = {
        {"A1", 0, "\"kind\": \"mcu\", \"form\": \"plain\", \"file_format\": \"raw\", \"size\": "},
        {"C1", 3, "\"kind\": \"cpld\", \"form\": null, \"file_format\": null, \"size\": null, \"crc\": null, \"start_address\": null, "
                  "\"verdict\": \"refused\", \"reason\": \"FPGA *.vem start format err !\", \"note\": \"the target "
                  "byte C1 names a CPLD"},
        {"B1", 0, "\"start_address\": null, \"verdict\": \"unchecked\", \"reason\": null, \"note\": \"the target byte B1"},
        {"A0", 3, "\"kind\": null, \"form\": null, \"file_format\": null, \"size\": null, \"crc\": null, \"start_address\": null, \"verdict\": "
                  "\"refused\", \"reason\": \"target bytes 'A0' refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const test::SProcessResult r = test::RunProcess(VANTIX_EXE, {"check", "--json", "-t", c.target, path});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
        EXPECT_EQ(Lines(r.out).size(), 1u) << r.out;
        const std::string json = dir.Write("check.json", Bytes(r.out.begin(), r.out.end()));
        EXPECT_EQ(SchemaViolations("check-result.schema.json", json, false), "");
    }
    // An Intel HEX file says so, and where the file and the image's trailer
    // disagree on the start, the refusal says that.
    const std::string hex = dir.Write("image.hex", test::TextBytes(test::ToIntelHex(image, 0x08004000)));
    const test::SProcessResult fromHex = test::RunProcess(VANTIX_EXE, {"check", "--json", hex});
    EXPECT_EQ(fromHex.exitCode, 0) << fromHex.err;
    EXPECT_NE(fromHex.out.find("\"file_format\": \"intel-hex\""), std::string::npos) << fromHex.out;
    const std::string moved = dir.Write("moved.hex", test::TextBytes(test::ToIntelHex(image, 0x08004000 + 0x100)));
    const test::SProcessResult fromMoved = test::RunProcess(VANTIX_EXE, {"check", "--json", moved});
    EXPECT_EQ(fromMoved.exitCode, 3) << fromMoved.err;
    EXPECT_NE(fromMoved.out.find("\"verdict\": \"refused\", \"reason\": \"The file puts the image at 0x08004100"),
              std::string::npos)
        << fromMoved.out;
    const std::string movedJson = dir.Write("moved.json", Bytes(fromMoved.out.begin(), fromMoved.out.end()));
    EXPECT_EQ(SchemaViolations("check-result.schema.json", movedJson, false), "");
    const std::string hexJson = dir.Write("hex.json", Bytes(fromHex.out.begin(), fromHex.out.end()));
    EXPECT_EQ(SchemaViolations("check-result.schema.json", hexJson, false), "");

    const test::SProcessResult passes = test::RunProcess(VANTIX_EXE, {"check", "--json", path});
    EXPECT_TRUE(std::regex_search(passes.out, std::regex("\"size\": " + std::to_string(image.size()) +
                                                         ", \"crc\": \"[0-9A-F]{8}\", \"start_address\": \"0x[0-9A-F]{8}\", "
                                                         "\"verdict\": \"passes\", \"reason\": null")))
        << passes.out;
}

// The schemas themselves catch what a record must not be.
TEST(VantixStation, SchemasRefuseMalformedRecords)
{
    test::CTempDir dir;
    const struct {
        const char* schema;
        const char* document;
    } cases[] = {
        {"report-record.schema.json", "{\"program\": \"vantix\"}"},
        {"report-record.schema.json",
         "{\"program\": \"vantix\", \"version\": \"1.7.0\", \"port\": \"COM3\", \"board\": 1, \"image\": \"a.bin\", "
         "\"image_size\": 1, \"image_crc\": \"0000000G\", \"target\": \"A1\", \"result\": \"succeeded\", \"stage\": null, "
         "\"packet\": null, \"code\": null, \"reason\": null, \"bytes_acknowledged\": 1, \"started\": "
         "\"2026-12-16T13:40:01.123Z\", \"ended\": \"2026-12-16T13:40:01.124Z\"}"},
        {"report-record.schema.json",
         "{\"program\": \"vantix\", \"version\": \"1.7.0\", \"port\": \"COM3\", \"board\": 1, \"image\": \"a.bin\", "
         "\"image_size\": 1, \"image_crc\": \"00000000\", \"target\": \"A1\", \"result\": \"failed\", \"stage\": \"data\", "
         "\"packet\": 1, \"code\": \"04\", \"reason\": null, \"bytes_acknowledged\": 0, \"started\": "
         "\"2026-12-16T13:40:01.123Z\", \"ended\": \"2026-12-16T13:40:01.124Z\"}"},
        {"check-result.schema.json", "{\"verdict\": \"maybe\"}"},
        {"check-result.schema.json",
         "{\"program\": \"vantix\", \"version\": \"1.7.0\", \"image\": \"a.bin\", \"target\": \"A1\", \"kind\": "
         "\"mcu\", \"form\": \"plain\", \"file_format\": \"raw\", \"size\": 4, \"crc\": \"00000000\", "
         "\"start_address\": null, \"verdict\": \"unchecked\", \"reason\": null, \"note\": \"x\", \"warning\": null}"},

    };
    for (const auto& c : cases) {
        const std::string text = c.document;
        const std::string json = dir.Write("bad.json", Bytes(text.begin(), text.end()));
        EXPECT_NE(SchemaViolations(c.schema, json, false), "") << c.document;
    }
}

// A station file runs the line: the image pinned, the serial numbers read
// from standard input (a pipe here, a scanner on a line), the records with
// station, serial and board log, and a log file per board.
TEST(VantixStation, AStationFileRunsTheLine)
{
    test::CTempDir dir;
    const Bytes image = test::McuImage();
    dir.Write("image.bin", image);
    std::filesystem::create_directory(dir.Path() / "logs");
    auto line = StartLine({"-", "4:code=4", "-"});
    const std::string text = "# line 7\n[station]\nimage = image.bin\nports = " + line->DevicePath() +
                             "\nbaud = 460800\nboards = 3\nserials = ask\nreport = report.jsonl\nlog-dir = logs\n"
                             "station-id = line 7\n";
    const std::string station = dir.Write("line7.ini", Bytes(text.begin(), text.end()));
    const test::SProcessResult r = test::RunProcess(
        "/bin/sh", {"-c", "printf 'SN-1\\nSN-2\\nSN-3\\n' | \"$0\" update --station \"$1\"", VANTIX_EXE, station});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;  // board 2 failed
    EXPECT_NE(r.out.find("board 2: Fail (data packet 2: code 04, a wrong value)\n"), std::string::npos) << r.out;
    const SSimReport sim = line->Report();
    ASSERT_EQ(sim.boardsDone.size(), 3u);
    EXPECT_EQ(sim.boardsDone[0].image, image);
    EXPECT_EQ(sim.boardsDone[2].image, image);

    const std::string report = dir.PathOf("report.jsonl");
    EXPECT_EQ(SchemaViolations("report-record.schema.json", report, true), "");
    const std::vector<std::string> records = Lines(ReadText(report));
    ASSERT_EQ(records.size(), 3u);
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(records[i]);
        EXPECT_NE(records[i].find("\"station\": \"line 7\""), std::string::npos);
        EXPECT_NE(records[i].find("\"serial\": \"SN-" + std::to_string(i + 1) + "\""), std::string::npos);
        EXPECT_NE(records[i].find("\"log\": \"" + dir.PathOf("logs") + "/SN-" + std::to_string(i + 1) + "_"),
                  std::string::npos);
    }
    size_t logs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path() / "logs")) {
        ++logs;
        const std::string log = ReadText(entry.path().string());
        EXPECT_NE(log.find("Send link"), std::string::npos) << entry.path();
    }
    EXPECT_EQ(logs, 3u);
}

// The ports that the serial-number prompts on a terminal name, in the order shown.
std::vector<std::string> PromptedPorts(const std::vector<std::string>& lines)
{
    static const std::regex prompt("note: board 1 on (\\S+): scan or type its serial number, then press Enter; "
                                   "the next number goes to (\\S+)$");
    std::vector<std::string> ports;
    std::smatch m;
    for (const std::string& line : lines)
        if (std::regex_search(line, m, prompt) && m[1] == m[2]) ports.push_back(m[1]);
    return ports;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Four ports asking for serial numbers on a terminal, where progress rows are
// redrawn in place below the log and what the operator types is echoed: each
// port's prompt reaches the screen, one port at a time, and the number typed
// after the last prompt shown goes into that port's record. The warning of a
// blank scan reaches the screen too, and the echo of what is typed leaves no
// progress row behind among the lines.
TEST(VantixStation, OnATerminalEachPromptIsShownAndItsNumberGoesToThePortItNames)
{
    test::CTempDir dir;
    dir.Write("image.bin", test::McuImage());
    std::vector<std::unique_ptr<CSimDevice>> lines;
    std::string ports;
    for (int i = 0; i < 4; ++i) {
        lines.push_back(StartLine({"-"}));
        ports += " " + lines.back()->DevicePath();
    }
    const std::string text = "[station]\nimage = image.bin\nports =" + ports +
                             "\nbaud = 460800\nboards = 1\nserials = ask\nreport = report.jsonl\n";
    const std::string station = dir.Write("line.ini", Bytes(text.begin(), text.end()));
    test::CTerminalSession terminal(160, 30);
    ASSERT_TRUE(terminal.Start(VANTIX_EXE, {"update", "--station", station}, dir.Path().string()));

    // The operator answers the last prompt on the screen: a port whose prompt
    // never came would leave the line waiting here. Once, a blank scan first:
    // said on the screen, and the same port is asked again.
    std::map<std::string, std::string> typedFor;
    size_t prompts = 0;
    std::string named;  // by the last prompt shown
    auto asked = [&](const std::vector<std::string>& shown) {
        const std::vector<std::string> prompted = PromptedPorts(shown);
        if (prompted.size() <= prompts) return false;
        named = prompted.back();
        return true;
    };
    for (int n = 1; n <= 4; ++n) {
        ASSERT_TRUE(terminal.WaitFor(asked, 30000)) << Joined(terminal.Lines());
        ++prompts;
        ASSERT_FALSE(typedFor.count(named)) << "asked again once it had its number\n" << Joined(terminal.Lines());
        if (n == 2) {
            const std::string asking = named;
            ASSERT_TRUE(terminal.Type("\n"));
            ASSERT_TRUE(terminal.WaitFor(asked, 30000)) << Joined(terminal.Lines());
            ++prompts;
            EXPECT_EQ(named, asking);
        }
        typedFor[named] = "SN-" + std::to_string(n);
        ASSERT_TRUE(terminal.Type(typedFor[named] + "\n"));
    }
    ASSERT_EQ(terminal.WaitForExit(60000), 0) << Joined(terminal.Lines());

    const std::vector<std::string> shown = terminal.Lines();
    const std::vector<std::string> records = Lines(ReadText(dir.PathOf("report.jsonl")));
    ASSERT_EQ(records.size(), 4u);
    for (const auto& [port, serial] : typedFor) {
        SCOPED_TRACE(port);
        const auto record = std::find_if(records.begin(), records.end(), [&](const std::string& r) {
            return r.find("\"port\": \"" + port + "\"") != std::string::npos;
        });
        ASSERT_NE(record, records.end());
        EXPECT_NE(record->find("\"serial\": \"" + serial + "\""), std::string::npos) << *record;
        EXPECT_NE(std::find(shown.begin(), shown.end(),
                            "[" + port + "] note: board 1 on " + port + " has the serial number " + serial),
                  shown.end())
            << Joined(shown);
    }
    EXPECT_EQ(PromptedPorts(shown).size(), 5u) << Joined(shown);
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const std::string& line) {
                  return line.starts_with("warning: no serial number given for board 1 on ") &&
                         line.ends_with(": scan it again");
              }),
              1)
        << Joined(shown);
    // What a progress row says, left among the log lines (alone, or with a line written after it):
    // a row the echo pushed down and no erase reached.
    const std::regex row("\\[[^\\]]+\\] (starting|succeeded|board 1: (waiting|in line) for its serial number|"
                         "waiting for the boot loader to answer the link|erasing|finishing|\\[[#.]*\\] +[0-9]+%.*)"
                         "(?=\\[|$)");
    for (const std::string& line : shown) EXPECT_FALSE(std::regex_search(line, row)) << line << "\n" << Joined(shown);
}

// What is wrong with a station is said before any board: the file's line
// and key, an image with another CRC, an image named besides the file; and
// an option on the command line goes over the file's value.
TEST(VantixStation, AStationFileIsCheckedBeforeAnyBoardAndOptionsGoOverIt)
{
    test::CTempDir dir;
    dir.Write("image.bin", test::McuImage());
    auto line = StartLine({"-", "-"});
    auto stationFile = [&](const std::string& name, const std::string& keys) {
        const std::string text = "[station]\nimage = image.bin\nports = " + line->DevicePath() + "\n" + keys;
        return dir.Write(name, Bytes(text.begin(), text.end()));
    };
    const struct {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::string said;
    } cases[] = {
        {"unknown key", {"--station", stationFile("a.ini", "bauds = 9600\n")}, 2, dir.PathOf("a.ini") + ":4: unknown key 'bauds'"},
        {"bad value", {"--station", stationFile("b.ini", "presence = dtr\n")}, 2,
         dir.PathOf("b.ini") + ":4: presence: takes link, port, dsr, cts, dcd, ri or operator"},
        {"another crc", {"--station", stationFile("c.ini", "crc = 00000000\n")}, 3, "as the station wants: another file is refused"},
        {"crc option", {"--station", stationFile("d.ini", ""), "--crc", "00000001"}, 3, ", not 00000001 as the station wants"},
        {"image besides", {"--station", stationFile("e.ini", ""), dir.PathOf("image.bin")}, 2,
         "the station file names the image: give no image FILE with --station"},
        {"no station file", {"--station", dir.PathOf("none.ini")}, 2, "cannot open '" + dir.PathOf("none.ini") + "'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"update"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const test::SProcessResult r = test::RunProcess(VANTIX_EXE, args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    EXPECT_EQ(line->Report().framesReceived, 0u) << "a board was touched";

    // boards = 2 in the file, --repeat 1 on the command line.
    const test::SProcessResult r =
        test::RunProcess(VANTIX_EXE, {"update", "--station", stationFile("f.ini", "boards = 2\nbaud = 460800\n"),
                                      "--repeat", "1"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("board 1: Succeed\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("board 2: "), std::string::npos) << r.out;
}

// A station file's erase-timeout: a board whose erase is never answered
// fails after three tries of a second, not of six minutes, and the next
// board is updated. The station's wait of six seconds for that next board
// is its job, not news: no note says that the link is awaited.
TEST(VantixStation, AStationFilesEraseTimeoutEndsAnEraseNoBoardAnswers)
{
    test::CTempDir dir;
    const Bytes image = test::McuImage();
    dir.Write("image.bin", image);
    auto line = StartLine({"2:silent,3:silent,4:silent", "-"}, 6000);
    const std::string text = "[station]\nimage = image.bin\nports = " + line->DevicePath() +
                             "\nbaud = 460800\nboards = 2\nerase-timeout = 1\n";
    const std::string station = dir.Write("line.ini", Bytes(text.begin(), text.end()));
    test::CChildProcess update;
    ASSERT_TRUE(update.Start(VANTIX_EXE, {"update", "--station", station}, dir.PathOf("out"), dir.PathOf("err")));
    const bool ended = Eventually([&] { return update.Ended(); }, std::chrono::seconds(120));
    if (!ended) update.Kill();
    const std::string out = ReadText(dir.PathOf("out")), err = ReadText(dir.PathOf("err"));
    ASSERT_TRUE(ended) << "the erase was not cut short\n" << out << err;
    EXPECT_EQ(update.ExitCode(), 1) << out << err;
    EXPECT_NE(out.find("board 1: Fail (erase: no answer)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("board 2: Succeed\n"), std::string::npos) << out;
    EXPECT_EQ(err.find("to answer the link"), std::string::npos) << err;
    ASSERT_EQ(line->Report().boardsDone.size(), 2u);
    EXPECT_EQ(line->Report().boardsDone[1].image, image);
}

// The station file's settings go over the environment's, and the options
// over both; what the file leaves out, the environment still gives.
TEST(VantixStation, AStationFileGoesBetweenTheEnvironmentAndTheOptions)
{
    test::CTempDir dir;
    dir.Write("image.bin", test::McuImage());
    SSimOptions options;
    options.preamble = {0x01, 0x02, 0x03, 0x04};
    CSimDevice device(options);
    std::string error;
    ASSERT_TRUE(device.StartOnPty(&error)) << error;
    const struct {
        const char* name;
        std::string keys;                                       // in the station file
        std::vector<std::pair<std::string, std::string>> env;
        std::vector<std::string> options;
        bool links;                                             // the device's preamble is the one used
    } cases[] = {
        {"environment", "", {{"VANTIX_LINK_PREAMBLE", "01020304"}}, {}, true},
        {"file over environment", "preamble = 01020304\n", {{"VANTIX_LINK_PREAMBLE", "0A0B0C0D"}}, {}, true},
        {"option over file", "preamble = 0A0B0C0D\n", {}, {"--preamble", "01020304"}, true},
        {"file over environment, wrong", "preamble = 0A0B0C0D\n", {{"VANTIX_LINK_PREAMBLE", "01020304"}}, {}, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = "[station]\nimage = image.bin\nports = " + device.DevicePath() +
                                 "\nboards = 1\nlink-timeout = 2\n" + c.keys;
        const std::string station = dir.Write("s" + std::to_string(++n) + ".ini", Bytes(text.begin(), text.end()));
        std::vector<std::string> args = {"update", "--station", station};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const test::SProcessResult r = test::RunProcess(VANTIX_EXE, args, c.env);
        EXPECT_EQ(r.exitCode, c.links ? 0 : 1) << r.out << r.err;
    }
}

}  // namespace
}  // namespace vantix
