// Whole update runs through the real serial channel against the simulated
// boot loader: natively on pseudo-terminals of the test's own, under Wine on
// the COM port that the serial peer daemon serves.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "image/fw_cipher.h"
#include "protocol/update_run.h"
#include "sim/sim_engine.h"
#include "support/image_builder.h"
#include "support/pty_peer.h"
#include "support/recording_output.h"
#include "support/system_text.h"
#include "support/sim_peer.h"
#include "support/temp_dir.h"
#include "support/time_bounds.h"

namespace vantix {
namespace {

using Clock = std::chrono::steady_clock;
using test::Bytes;

using test::kClosePauseMs;
using test::kTestLine;
using test::MsSince;
using test::kReadMultiplierMs;
using test::WriteTimeOutMs;
// A run stacks several waits and threads: a little more slack than one wait.
long long AtMostMs(long long timeOutsMs) { return test::AtMostMs(timeOutsMs, 700); }

// A thread joined when it goes out of scope, on every way out of a test:
// what it touches must outlive it.
class CJoinedThread {
public:
    CJoinedThread() = default;
    CJoinedThread(const CJoinedThread&) = delete;
    CJoinedThread& operator=(const CJoinedThread&) = delete;
    ~CJoinedThread() { Join(); }

    template <class Body>
    void Start(Body body) { m_thread = std::thread(std::move(body)); }
    bool Started() const { return m_thread.joinable(); }
    void Join()
    {
        if (m_thread.joinable()) m_thread.join();
    }

private:
    std::thread m_thread;
};

// 384 bytes: three data packets of 128, so a run is link (packet 1), erase
// (2), data (3, 4, 5) and stop (6) when nothing is sent again.
Bytes SmallMcuImage() { return test::McuImage({.length = 0x180, .endOffset = 0x2000, .fillerAfter = 0}); }

// The log from the link on: the header, time stamp and loader lines vary.
std::string FromLink(const std::string& log)
{
    const size_t at = log.find("Send link");
    return at == std::string::npos ? log : log.substr(at);
}

// Every "Spend time : N ms" made comparable.
std::string WithoutTimes(std::string log)
{
    return std::regex_replace(log, std::regex("Spend time : [0-9]+ ms"), "Spend time : N ms");
}

struct SRun {
    std::string port = "A1";
    Bytes image = SmallMcuImage();
    std::string faults = "-";
    bool admin = false;
    SRunTiming timing{};
    std::vector<SSimHeld> flashHeld{};  // what the device's flash holds before the run
};

class UpdateRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_peer = test::MakeSimPeer();
        m_run = std::make_unique<CUpdateRun>(m_out);
    }

    // Starts the simulated device with the faults and opens the host's port on it.
    void Prepare(const SRun& setup)
    {
        std::string error;
        ASSERT_TRUE(m_peer->Start(setup.faults, 0, &error, false, setup.flashHeld)) << error;
        m_choices.portText = setup.port;
        m_choices.path = m_dir.Write("image.bin", setup.image);
        m_choices.adminMode = setup.admin;
        m_choices.timing = setup.timing;
        ASSERT_EQ(m_run->Port().OpenPort(m_peer->PortName(), kTestLine), 1);
    }

    // One whole run on the worker, as the dialog starts it; m_runMs is how
    // long it took from its start.
    SRunOutcome Run(const SRun& setup)
    {
        Prepare(setup);
        if (HasFatalFailure()) return {};
        const auto start = Clock::now();
        EXPECT_TRUE(m_run->StartRun(m_choices));
        m_run->WaitForRun();
        m_runMs = MsSince(start);
        EXPECT_FALSE(m_run->Port().IsOpen());
        return m_run->Outcome();
    }

    std::unique_ptr<test::ISimPeer> m_peer;
    CRecordingOutput m_out;
    std::unique_ptr<CUpdateRun> m_run;
    SRunChoices m_choices;
    test::CTempDir m_dir;
    long long m_runMs = 0;
};

// ---- Success ---------------------------------------------------------------

TEST_F(UpdateRunTest, EveryTargetKindStoresThePlainImage)
{
    const Bytes mcu = SmallMcuImage();
    const Bytes cpld = test::CpldImage(300);
    const struct {
        const char* name;
        const char* port;
        Bytes file;
        Bytes plain;
        std::optional<uint32_t> flashAt;  // where an MCU's flash window holds it
    } cases[] = {
        {"mcu plain", "A1", mcu, mcu, 0x2000 - 0x180},
        {"mcu encrypted", "A1", test::Encrypted(mcu), mcu, 0x2000 - 0x180},
        {"mcu boot loader (admin)", "A0", test::McuImage({.length = 0x2000, .endOffset = 0x2000}),
         test::McuImage({.length = 0x2000, .endOffset = 0x2000}), 0},
        {"cpld plain", "C0", cpld, cpld, std::nullopt},
        {"cpld encrypted", "C0", test::Encrypted(cpld), cpld, std::nullopt},
        {"edid", "E1", test::EdidBlock(), test::EdidBlock(), std::nullopt},
        {"html", "F1", test::HtmlBundle(), test::HtmlBundle(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_peer = test::MakeSimPeer();
        m_run = std::make_unique<CUpdateRun>(m_out);
        m_out.Clear();
        const SRunOutcome outcome = Run({.port = c.port, .image = c.file, .admin = true});
        EXPECT_TRUE(outcome.succeeded) << m_out.LogText();
        EXPECT_EQ(outcome.bytesSent, c.file.size());
        const SSimReport report = m_peer->Report(1, 5000);
        EXPECT_EQ(report.session.image, c.plain);
        EXPECT_EQ(report.session.target, std::stoul(c.port, nullptr, 16));
        EXPECT_EQ(report.session.eraseSize, c.file.size());
        EXPECT_EQ(report.stopsReceived, 1u);
        if (c.flashAt) {
            EXPECT_EQ(report.flash.Read(*c.flashAt, c.plain.size()), c.plain);
            EXPECT_EQ(report.flash.bytes.size(), *c.flashAt + c.plain.size()) << "nothing else was written";
        } else {
            EXPECT_TRUE(report.flash.bytes.empty()) << "only an MCU has the flash window";
        }
    }
}

// Filler after an image would put it below its place, over what the flash
// holds there (here a boot loader right below the application): it is
// refused before a byte goes out, and the flash keeps what it held. Without
// the filler the image lands at its place and the boot loader stays.
TEST_F(UpdateRunTest, APaddedImageLeavesTheFlashAsItWas)
{
    const Bytes boot = test::PseudoRandomBytes(0x4000, 1);
    const Bytes older = test::PseudoRandomBytes(0x6000, 2);
    const std::vector<SSimHeld> held = {{0, boot}, {0x4000, older}};
    Bytes before = boot;
    before.insert(before.end(), older.begin(), older.end());
    const Bytes image = test::McuImage();  // 0x6000 bytes ending at 0xA000: from 0x4000 on
    const auto restart = [&] {
        m_peer = test::MakeSimPeer();
        m_run = std::make_unique<CUpdateRun>(m_out);
        m_out.Clear();
    };
    for (size_t filler : {size_t{16}, size_t{0x1000}}) {
        SCOPED_TRACE(filler);
        restart();
        Bytes padded = image;
        padded.insert(padded.end(), filler, 0xFF);
        for (const Bytes& file : {padded, test::Encrypted(padded)}) {
            const SRunOutcome outcome = Run({.image = file, .flashHeld = held});
            EXPECT_FALSE(outcome.succeeded);
            EXPECT_TRUE(outcome.refused);
            ASSERT_EQ(m_out.Messages().size(), 1u) << m_out.LogText();
            EXPECT_EQ(m_out.Messages()[0].rfind("STM *.bin ends in " + std::to_string(filler) + " bytes of 0xFF filler", 0),
                      0u)
                << m_out.Messages()[0];
            const SSimReport report = m_peer->Report(0, 0);
            EXPECT_EQ(report.framesReceived, 0u);
            EXPECT_EQ(report.flash.bytes, before);
            m_out.Clear();
        }
    }
    for (const Bytes& file : {image, test::Encrypted(image)}) {
        restart();
        ASSERT_TRUE(Run({.image = file, .flashHeld = held}).succeeded) << m_out.LogText();
        const SSimReport report = m_peer->Report(1, 5000);
        EXPECT_EQ(report.session.eraseStart, 0x4000u);
        EXPECT_EQ(report.flash.Read(0, 0x4000), boot);
        EXPECT_EQ(report.flash.Read(0x4000, image.size()), image);
        EXPECT_EQ(report.flash.bytes.size(), 0xA000u);
    }
}

// The host cannot see a wrong firmware key: a device with another key
// stores what that key makes of the image and answers success. Only a boot
// loader that checks the vector table it decrypted refuses the image, and
// then the run fails at the first data packet with the device's code.
TEST_F(UpdateRunTest, AWrongKeyShowsOnlyWhereTheDeviceChecksTheImage)
{
    SSettings settings;
    settings.fwKey = {1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes image = SmallMcuImage();
    for (const bool check : {false, true}) {
        SCOPED_TRACE(check ? "checking device" : "device that checks nothing");
        m_out.Clear();
        m_peer = test::MakeSimPeer();
        m_run = std::make_unique<CUpdateRun>(m_out, settings);
        std::string error;
        ASSERT_TRUE(m_peer->Start("-", 0, &error, check)) << error;
        m_choices.portText = "A1";
        m_choices.path = m_dir.Write("image.bin", image);
        ASSERT_EQ(m_run->Port().OpenPort(m_peer->PortName(), kTestLine), 1);
        ASSERT_TRUE(m_run->StartRun(m_choices));
        m_run->WaitForRun();
        const SRunOutcome outcome = m_run->Outcome();
        const SSimReport report = m_peer->Report(check ? 0 : 1, 5000);
        if (!check) {
            EXPECT_TRUE(outcome.succeeded) << m_out.LogText();
            ASSERT_EQ(report.session.image.size(), image.size());
            EXPECT_NE(report.session.image, image);
            continue;
        }
        EXPECT_FALSE(outcome.succeeded);
        EXPECT_EQ(outcome.stage, RunStage::Data);
        EXPECT_EQ(outcome.failedPacket, 1u);
        EXPECT_EQ(outcome.failure.code, 10);
        EXPECT_NE(m_out.LogText().find("code : 0A  Type : mcu code ;"), std::string::npos) << m_out.LogText();
        EXPECT_TRUE(report.session.image.empty());
        EXPECT_EQ(report.stopsReceived, 0u);
    }
}

TEST_F(UpdateRunTest, SuccessfulRunLogsEveryStepInOrder)
{
    const SRunOutcome outcome = Run({});
    ASSERT_TRUE(outcome.succeeded) << m_out.LogText();
    const std::string log = m_out.LogText();
    EXPECT_TRUE(std::regex_search(log, std::regex("^\r\n\\[[0-9]{2,}\\] : [0-9]{4}-[0-9]{2}-[0-9]{2} "
                                                  "[0-9]{2}:[0-9]{2}:[0-9]{2}\r\n")))
        << log;
    EXPECT_EQ(WithoutTimes(FromLink(log)),
              "Send link A1...Ack link ok !\r\n"
              "Send eras...\r\nAck eras ok !\r\n"
              "Send data...\r\nAck data ok !\r\n"
              "Send stop...\r\nAck stop ok !\r\n"
              "Spend time : N ms\r\n"
              "### Succeed ! ###\r\n\r\n");
    // One step per packet, then the report puts the bar at its end.
    const auto progress = m_out.Progress();
    EXPECT_EQ(progress.maximum, 3u);
    EXPECT_EQ(progress.position, 3u);
    // The erase packet names the start address and the size.
    const SSimReport report = m_peer->Report(1, 5000);
    EXPECT_EQ(report.session.eraseStart, m_run->Outcome().image.startAddr);
    EXPECT_EQ(report.session.eraseSize, 0x180u);
    EXPECT_EQ(report.session.dataPackets, 3u);
}

TEST_F(UpdateRunTest, PacketsSplitAt128BytesWithAShortLastOne)
{
    const Bytes cpld = test::CpldImage(300);
    ASSERT_TRUE(Run({.port = "C0", .image = cpld}).succeeded) << m_out.LogText();
    const SSimReport report = m_peer->Report(1, 5000);
    std::vector<size_t> lengths;
    for (const std::string& line : report.transcript)
        if (line.rfind("03 ", 0) == 0) lengths.push_back((line.size() + 1) / 3 - 3);
    EXPECT_EQ(lengths, (std::vector<size_t>{128, 128, 44}));
    EXPECT_EQ(m_out.Progress().maximum, 2u);
}

TEST_F(UpdateRunTest, TwoHopLinkAcknowledgesTheLastByteFirst)
{
    ASSERT_TRUE(Run({.port = "C0 A1", .image = test::CpldImage(300)}).succeeded) << m_out.LogText();
    const SSimReport report = m_peer->Report(1, 5000);
    ASSERT_GE(report.transcript.size(), 2u);
    EXPECT_EQ(report.transcript[0], "01 62 02 C0 A1");
    EXPECT_EQ(report.transcript[1], "01 C0 01 C0");
    EXPECT_EQ(report.session.target, 0xC0);
    EXPECT_EQ(report.session.image, test::CpldImage(300));
    EXPECT_EQ(FromLink(m_out.LogText()).substr(0, 60),
              "Send link A1...Ack link ok !\r\nSend link C0...Ack link ok !\r\n");
}

TEST_F(UpdateRunTest, RunsAreNumberedOneAfterAnother)
{
    ASSERT_TRUE(Run({}).succeeded);
    std::smatch first;
    const std::string log1 = m_out.LogText();
    ASSERT_TRUE(std::regex_search(log1, first, std::regex("\\[([0-9]+)\\] : ")));
    m_out.Clear();
    ASSERT_EQ(m_run->Port().OpenPort(m_peer->PortName(), kTestLine), 1);
    ASSERT_TRUE(m_run->StartRun(m_choices));
    m_run->WaitForRun();
    EXPECT_TRUE(m_run->Outcome().succeeded) << m_out.LogText();
    std::smatch second;
    const std::string log2 = m_out.LogText();
    ASSERT_TRUE(std::regex_search(log2, second, std::regex("\\[([0-9]+)\\] : ")));
    EXPECT_EQ(std::stoi(second[1]), std::stoi(first[1]) + 1);
    // Two empty lines between one run's result and the next run's header.
    EXPECT_EQ(log1.substr(log1.size() - 4), "\r\n\r\n");
    EXPECT_EQ(log2.substr(0, 2), "\r\n");
}

// A pinned image is what every run given it sends and logs, whatever
// became of its file since: replaced by another good image, then removed.
TEST_F(UpdateRunTest, APinnedImageIsSentWhateverBecameOfItsFile)
{
    const Bytes pinnedBytes = test::Encrypted(SmallMcuImage());
    const std::string path = m_dir.Write("image.bin", pinnedBytes);
    CRecordingOutput pinOut;
    const std::shared_ptr<const SPinnedImage> pinned = PinImage(path, "A1", false, g_fwKey, pinOut);
    ASSERT_TRUE(pinned) << pinOut.LogText();
    char crcLine[40];
    std::snprintf(crcLine, sizeof crcLine, "File crc  : %08X", static_cast<unsigned>(pinned->crc));

    const Bytes other = test::McuImage({.length = 0x200, .endOffset = 0x2000, .fillerAfter = 0});
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "file removed" : "file replaced");
        if (removed) std::filesystem::remove(path);
        else m_dir.Write("image.bin", other);
        m_peer = test::MakeSimPeer();
        m_run = std::make_unique<CUpdateRun>(m_out);
        m_out.Clear();
        std::string error;
        ASSERT_TRUE(m_peer->Start("-", 0, &error)) << error;
        ASSERT_EQ(m_run->Port().OpenPort(m_peer->PortName(), BootLoaderLine(115200)), 1);
        SRunChoices choices;
        choices.path = path;
        choices.pinned = pinned;
        ASSERT_TRUE(m_run->StartRun(choices));
        m_run->WaitForRun();
        const SRunOutcome outcome = m_run->Outcome();
        EXPECT_TRUE(outcome.succeeded) << m_out.LogText();
        EXPECT_EQ(outcome.image.crc, pinned->crc);
        EXPECT_NE(m_out.LogText().find(crcLine), std::string::npos) << m_out.LogText();
        EXPECT_EQ(m_peer->Report(1, 5000).session.image, SmallMcuImage());
        EXPECT_EQ(m_run->ImageData(), pinnedBytes);
    }
}

// A pin is refused as the run would refuse the file, and a run for another
// target than the pin's loads its own file.
TEST_F(UpdateRunTest, APinIsRefusedAsTheRunWouldRefuseIt)
{
    CRecordingOutput out;
    EXPECT_FALSE(PinImage(m_dir.Write("cpld.bin", test::CpldImage(300)), "A1", false, g_fwKey, out));
    EXPECT_NE(out.LogText().find("err"), std::string::npos) << out.LogText();
    EXPECT_FALSE(PinImage(m_dir.PathOf("none.bin"), "A1", false, g_fwKey, out));
    EXPECT_FALSE(PinImage(m_dir.Write("mcu.bin", SmallMcuImage()), "A0", false, g_fwKey, out));

    const std::shared_ptr<const SPinnedImage> mcuPin = PinImage(m_dir.PathOf("mcu.bin"), "A1", false, g_fwKey, out);
    ASSERT_TRUE(mcuPin);
    const Bytes cpld = test::CpldImage(300);
    m_choices.pinned = mcuPin;
    const SRunOutcome outcome = Run({.port = "C0", .image = cpld});
    EXPECT_TRUE(outcome.succeeded) << m_out.LogText();
    EXPECT_EQ(m_peer->Report(1, 5000).session.image, cpld);
}

// ---- Faults of the boot loader ----------------------------------------------

struct SFaultCase {
    const char* name;
    const char* faults;
    bool succeeds;
    const char* logFromLink;  // with "Spend time : N ms"
    // Silence costs three tries of 100 reads: short reads keep that cheap.
    // Elsewhere the normal reads, so that a slow machine never times out an
    // answer that is on its way (the resend would be stored twice).
    uint32_t readConstantMs = 500;
};

// Packet numbers: 1 link, 2 erase, 3..5 data, 6 stop, counting resends.
const SFaultCase kFaultCases[] = {
    {"four link check errors, then ok", "1:code=2,2:code=2,3:code=2,4:code=2", true,
     "Send link A1.......Ack link ok !\r\nSend eras...\r\nAck eras ok !\r\nSend data...\r\nAck data ok !\r\n"
     "Send stop...\r\nAck stop ok !\r\nSpend time : N ms\r\n### Succeed ! ###\r\n\r\n"},
    {"fifth link check error", "1+:code=2", false,
     "Send link A1.......Ack link err !\r\ncode : 02  Type : crc ;\r\n### Fail ! ###\r\n\r\n"},
    {"link refused by the boot loader", "1:code=5", false,
     "Send link A1...Ack link err !\r\ncode : 05  Type : port ;\r\n### Fail ! ###\r\n\r\n"},
    {"erase fails", "2:code=13", false,
     "Send link A1...Ack link ok !\r\nSend eras...\r\nAck eras err !\r\ncode : 0D  Type : eras ;\r\n"
     "### Fail ! ###\r\n\r\n"},
    {"data check error once", "4:code=2", true,
     "Send link A1...Ack link ok !\r\nSend eras...\r\nAck eras ok !\r\nSend data...\r\n.Ack data ok !\r\n"
     "Send stop...\r\nAck stop ok !\r\nSpend time : N ms\r\n### Succeed ! ###\r\n\r\n"},
    {"data check error on every try", "3+:code=2", false,
     "Send link A1...Ack link ok !\r\nSend eras...\r\nAck eras ok !\r\nSend data...\r\n...Ack data err !\r\n"
     "code : 02  Type : crc ;\r\n### Fail ! ###\r\n\r\n"},
    {"data fails with a code", "4:code=3", false,
     "Send link A1...Ack link ok !\r\nSend eras...\r\nAck eras ok !\r\nSend data...\r\nAck data err !\r\n"
     "code : 03  Type : len ;\r\n### Fail ! ###\r\n\r\n"},
    {"damaged 00 on every try of a data packet", "3:byte=00,4:byte=00,5:byte=00", false,
     "Send link A1...Ack link ok !\r\nSend eras...\r\nAck eras ok !\r\nSend data...\r\nAck data err !\r\n"
     "code : 00  Type : \r\n### Fail ! ###\r\n\r\n"},
    {"damaged byte once, then the resend is taken", "3:byte=55", true,
     "Send link A1...Ack link ok !\r\nSend eras...\r\nAck eras ok !\r\nSend data...\r\nAck data ok !\r\n"
     "Send stop...\r\nAck stop ok !\r\nSpend time : N ms\r\n### Succeed ! ###\r\n\r\n"},
    {"noise instead of an answer", "4:noise=5", true,
     "Send link A1...Ack link ok !\r\nSend eras...\r\nAck eras ok !\r\nSend data...\r\nAck data ok !\r\n"
     "Send stop...\r\nAck stop ok !\r\nSpend time : N ms\r\n### Succeed ! ###\r\n\r\n"},
    {"answers twice: the second is thrown away", "3:twice,4:twice", true,
     "Send link A1...Ack link ok !\r\nSend eras...\r\nAck eras ok !\r\nSend data...\r\nAck data ok !\r\n"
     "Send stop...\r\nAck stop ok !\r\nSpend time : N ms\r\n### Succeed ! ###\r\n\r\n"},
    {"late answer", "4:delay=300", true,
     "Send link A1...Ack link ok !\r\nSend eras...\r\nAck eras ok !\r\nSend data...\r\nAck data ok !\r\n"
     "Send stop...\r\nAck stop ok !\r\nSpend time : N ms\r\n### Succeed ! ###\r\n\r\n"},
    {"stop answered with code 0", "6:code=0", false,
     "Send link A1...Ack link ok !\r\nSend eras...\r\nAck eras ok !\r\nSend data...\r\nAck data ok !\r\n"
     "Send stop...\r\nAck stop err !\r\n### Fail ! ###\r\n\r\n"},
    {"damaged 08 on every try of the stop", "6:byte=08,7:byte=08,8:byte=08", false,
     "Send link A1...Ack link ok !\r\nSend eras...\r\nAck eras ok !\r\nSend data...\r\nAck data ok !\r\n"
     "Send stop...\r\nAck stop err !\r\ncode : 08  Type : \r\n### Fail ! ###\r\n\r\n"},
    {"silent stop", "6+:silent", false,
     "Send link A1...Ack link ok !\r\nSend eras...\r\nAck eras ok !\r\nSend data...\r\nAck data ok !\r\n"
     "Send stop...\r\nAck stop err !\r\n### Fail ! ###\r\n\r\n", 10},
};

void PrintTo(const SFaultCase& c, std::ostream* out) { *out << c.faults; }

class UpdateRunFaultTest : public UpdateRunTest, public ::testing::WithParamInterface<SFaultCase> {};

TEST_P(UpdateRunFaultTest, LogsExactlyWhereTheRunEnds)
{
    const SFaultCase& c = GetParam();
    const SRunOutcome outcome = Run({.faults = c.faults, .timing = {100, c.readConstantMs}});
    EXPECT_EQ(outcome.succeeded, c.succeeds);
    EXPECT_FALSE(outcome.refused);
    EXPECT_EQ(WithoutTimes(FromLink(m_out.LogText())), c.logFromLink);
    // The device holds the whole image exactly when every data packet was taken.
    const bool dataDone = std::string(c.logFromLink).find("Ack data ok") != std::string::npos;
    const SSimReport report = m_peer->Report(c.succeeds ? 1 : 0, c.succeeds ? 5000 : 200);
    EXPECT_EQ(report.session.image == SmallMcuImage(), dataDone);
    EXPECT_EQ(report.overtakingFrames, 0u);
}

// A test name from a case's description: its letters and digits.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& param)
{
    std::string name;
    for (const char* p = param.param.name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
}

INSTANTIATE_TEST_SUITE_P(Faults, UpdateRunFaultTest, ::testing::ValuesIn(kFaultCases), CaseName<SFaultCase>);

// ---- Late answers: every answer in its place ------------------------------------

// The wire protocol has no sequence numbers. Whatever the device does, a run
// that succeeds leaves it holding exactly the image, and no packet goes out
// while an answer to an earlier one may still be on its way.
void ExpectAnswersInStep(const SRunOutcome& outcome, test::ISimPeer& peer, const Bytes& plain, const std::string& log)
{
    const SSimReport report = peer.Report(outcome.succeeded ? 1 : 0, outcome.succeeded ? 5000 : 300);
    EXPECT_EQ(report.overtakingFrames, 0u) << "a packet went out while an earlier answer was on its way\n" << log;
    if (outcome.succeeded) {
        EXPECT_EQ(report.session.image, plain) << log;
    }
}

// A device that answers the first link packet after 250 ms gets it twice
// and answers both; its erase answer comes 400 ms late.
TEST_F(UpdateRunTest, LateLinkAnswerIsNotTakenForTheErases)
{
    const SRunOutcome outcome = Run({.faults = "1:late=250,3:late=400"});
    const std::string log = m_out.LogText();
    EXPECT_TRUE(outcome.succeeded) << log;
    EXPECT_EQ(WithoutTimes(FromLink(log)),
              "Send link A1...Ack link ok !\r\nSend eras...\r\nAck eras ok !\r\nSend data...\r\nAck data ok !\r\n"
              "Send stop...\r\nAck stop ok !\r\nSpend time : N ms\r\n### Succeed ! ###\r\n\r\n");
    ExpectAnswersInStep(outcome, *m_peer, SmallMcuImage(), log);
    EXPECT_GE(m_peer->Report(1, 5000).framesReceived, 7u) << "the link was sent again";
}

// The same late link answer, then a data packet that is lost on its first
// receipt, with every later answer a little late: read one packet off, the
// lost packet would pass for acknowledged and the device miss it.
TEST_F(UpdateRunTest, LostDataPacketAfterALateLinkAnswerIsSentAgain)
{
    const Bytes image = test::McuImage({.length = 65536, .endOffset = 0x20000, .fillerAfter = 0});
    // Short data reads keep the lost packet's wait (100 reads) cheap.
    const SRunOutcome outcome =
        Run({.image = image, .faults = "1:late=250,63:silent,4+:late=3", .timing = {.readConstantMs = 20}});
    const std::string log = m_out.LogText();
    EXPECT_TRUE(outcome.succeeded) << log;
    ExpectAnswersInStep(outcome, *m_peer, image, log);
    EXPECT_EQ(m_peer->Report(1, 5000).session.image.size(), image.size());
}

struct SLateCase {
    const char* name;
    const char* port;
    const char* faults;  // packets: 1 link, 2 erase, 3..5 data, 6 stop (A1, with no resend before)
    bool succeeds;       // a data packet answered late has been stored twice: the device refuses the rest
    bool linkStage;      // short link reads, else short reads after the link
};

// Short reads make the host give up on a late answer and send again in
// every stage: a link read waits 4 ms, a try of the erase 30 reads, of a
// data or stop packet 100. The late answers come 504 ms after their frame:
// the stage's read time-out plus half a second.
const SLateCase kLateCases[] = {
    {"link", "A1", "1:late=504", true, true},
    {"link after two silent tries", "A1", "1:silent,2:silent,3:late=504", true, true},
    {"first hop of two", "C0 A1", "1:late=504", true, true},
    {"second hop of two", "C0 A1", "2:late=504", true, true},
    {"erase", "A1", "2:late=504", true, false},
    {"erase after a silent try", "A1", "2:silent,3:late=504", true, false},
    {"first data packet", "A1", "3:late=504", false, false},
    {"middle data packet after a check error", "A1", "4:code=2,5:late=504", false, false},
    {"last data packet", "A1", "5:late=504", false, false},
    {"stop", "A1", "6:late=504", true, false},
    {"stop after a silent try", "A1", "6:silent,7:late=504", true, false},
};

void PrintTo(const SLateCase& c, std::ostream* out) { *out << c.faults; }

class UpdateRunLateTest : public UpdateRunTest, public ::testing::WithParamInterface<SLateCase> {};

TEST_P(UpdateRunLateTest, AnswersStayInStepWithTheirPackets)
{
    const SLateCase& c = GetParam();
    const bool cpld = std::string(c.port) == "C0 A1";
    const Bytes image = cpld ? test::CpldImage(384) : SmallMcuImage();
    const SRunTiming timing = c.linkStage ? SRunTiming{.linkReadConstantMs = 1}
                                          : SRunTiming{.linkReadConstantMs = 1000, .readConstantMs = 1};
    const SRunOutcome outcome = Run({.port = c.port, .image = image, .faults = c.faults, .timing = timing});
    const std::string log = m_out.LogText();
    EXPECT_EQ(outcome.succeeded, c.succeeds) << log;
    ExpectAnswersInStep(outcome, *m_peer, image, log);
}

INSTANTIATE_TEST_SUITE_P(Late, UpdateRunLateTest, ::testing::ValuesIn(kLateCases), CaseName<SLateCase>);

TEST_F(UpdateRunTest, VanishedPortEndsTheRunAtOnce)
{
    for (const char* faults : {"1:vanish", "4:vanish"}) {
        SCOPED_TRACE(faults);
        m_peer = test::MakeSimPeer();
        m_run = std::make_unique<CUpdateRun>(m_out);
        m_out.Clear();
        const SRunOutcome outcome = Run({.faults = faults});
        // At most one read (a vanished line may look silent until its
        // time-out, the later steps' the longest), the failing write of a
        // data packet and the port's close; not the tries of 100 reads.
        const SRunTiming timing{};
        const long long dataPacketBytes = 3 + 128;
        EXPECT_LT(m_runMs, AtMostMs(timing.readConstantMs + kReadMultiplierMs + WriteTimeOutMs(dataPacketBytes) +
                                    kClosePauseMs));
        EXPECT_FALSE(outcome.succeeded);
        const std::string log = m_out.LogText();
        EXPECT_NE(log.find("write COM fail !\r\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("write COM fail !\r\nwrite COM fail !"), std::string::npos) << log;
        EXPECT_NE(log.find("### Fail ! ###"), std::string::npos);
    }
}

// ---- Long waits: said, never silent ------------------------------------------

// The notes of a run's long waits, without their ends.
std::vector<SLongWait> WaitNotes(const CRecordingOutput& out)
{
    std::vector<SLongWait> notes;
    for (const SLongWait& wait : out.LongWaits())
        if (!wait.over) notes.push_back(wait);
    return notes;
}

// An answer awaited for a while is told with what it answers and how long the
// wait may still last, again now and then while it lasts, and once more when
// it ends; answers that come at once are not told. Reads of 103 ms: a try of
// the erase of this image waits 30 of them, and three tries 9,270 ms.
TEST_F(UpdateRunTest, ALongWaitIsToldWhileItLastsAndWhenItEnds)
{
    constexpr uint32_t kNoteMs = 300, kRepeatMs = 500, kEraseMs = 3 * 30 * 103;
    const SRunOutcome outcome =
        Run({.faults = "2:delay=1500",
             .timing = {.readConstantMs = 100, .longWaitNoteMs = kNoteMs, .longWaitRepeatMs = kRepeatMs}});
    const std::string log = m_out.LogText();
    EXPECT_TRUE(outcome.succeeded) << log;
    const std::vector<SLongWait> waits = m_out.LongWaits();
    const std::vector<SLongWait> notes = WaitNotes(m_out);
    ASSERT_FALSE(notes.empty()) << log;
    ASSERT_EQ(waits.size(), notes.size() + 1);
    EXPECT_TRUE(waits.back().over);
    EXPECT_EQ(waits.back().awaited.command, kCmdErase);
    EXPECT_GE(notes.front().waitedMs, kNoteMs);
    for (size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(notes[i].awaited.command, kCmdErase) << "only the erase waited";
        // Its end was set when its first try began, a moment after it was sent.
        EXPECT_GE(notes[i].waitedMs + notes[i].mayStillMs, kEraseMs);
        EXPECT_LT(notes[i].waitedMs + notes[i].mayStillMs, kEraseMs + 1000);
        if (i > 0) {
            EXPECT_GE(notes[i].waitedMs - notes[i - 1].waitedMs, kRepeatMs);
        }
    }
    EXPECT_EQ(LongWaitText(notes.front()).rfind("still waiting for the boot loader to answer the erase: ", 0), 0u)
        << LongWaitText(notes.front());
}

// erase-timeout caps each try of the erase, for boards known to erase fast;
// a cap above the protocol's rule keeps the rule. The first note tells the
// longest the erase may take: its three tries of as many reads as each has.
TEST_F(UpdateRunTest, EraseTimeoutCapsEachTryOfTheEraseButNeverLengthensIt)
{
    const struct {
        const char* name;
        const char* faults;
        uint32_t eraseTimeoutMs;
        uint32_t eraseMs;  // three tries of reads of 103 ms
        bool succeeds;
    } cases[] = {
        {"capped: three reads a try", "2:silent,3:silent,4:silent", 250, 3 * 3 * 103, false},
        {"a cap beyond the rule", "2:delay=300", 600000, 3 * 30 * 103, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_peer = test::MakeSimPeer();
        m_run = std::make_unique<CUpdateRun>(m_out);
        m_out.Clear();
        const SRunOutcome outcome = Run(
            {.faults = c.faults, .timing = {.readConstantMs = 100, .eraseTimeoutMs = c.eraseTimeoutMs, .longWaitNoteMs = 1}});
        EXPECT_EQ(outcome.succeeded, c.succeeds) << m_out.LogText();
        if (!c.succeeds) {
            EXPECT_EQ(outcome.stage, RunStage::Erase);
            EXPECT_EQ(outcome.failure.source, AckSource::NoAnswer);
            EXPECT_EQ(m_peer->Report(0, 0).framesReceived, 4u) << "the link and three tries of the erase";
        }
        const std::vector<SLongWait> notes = WaitNotes(m_out);
        ASSERT_FALSE(notes.empty());
        EXPECT_EQ(notes.front().awaited.command, kCmdErase);
        EXPECT_GE(notes.front().waitedMs + notes.front().mayStillMs, c.eraseMs);
        EXPECT_LT(notes.front().waitedMs + notes.front().mayStillMs, c.eraseMs + 1000);
    }
}

// A link that goes unanswered is a long wait too, told with the time its
// time-out leaves; a station's link waits for the next board, and says so
// elsewhere.
TEST_F(UpdateRunTest, AnUnansweredLinkIsToldUnlessTheRunSaysItIsNoNews)
{
    constexpr uint32_t kLinkTimeoutMs = 1500;
    for (const bool tell : {true, false}) {
        SCOPED_TRACE(tell ? "told" : "no news");
        m_peer = test::MakeSimPeer();
        m_run = std::make_unique<CUpdateRun>(m_out);
        m_out.Clear();
        const SRunOutcome outcome = Run(
            {.faults = "1+:silent",
             .timing = {.linkTimeoutMs = kLinkTimeoutMs, .longWaitNoteMs = 300, .tellLinkWait = tell}});
        EXPECT_TRUE(outcome.linkTimedOut);
        const std::vector<SLongWait> notes = WaitNotes(m_out);
        if (!tell) {
            EXPECT_TRUE(m_out.LongWaits().empty());
            continue;
        }
        ASSERT_FALSE(notes.empty());
        EXPECT_EQ(notes.front().awaited.command, kCmdLink);
        EXPECT_LE(notes.front().waitedMs + notes.front().mayStillMs, kLinkTimeoutMs);
        EXPECT_TRUE(m_out.LongWaits().back().over);
    }
}

// ---- Refusals: nothing goes out ----------------------------------------------

TEST_F(UpdateRunTest, RefusedPortTextOrImageSendsNothing)
{
    const struct {
        const char* port;
        Bytes image;
        const char* message;  // "" for a refusal without a message box
    } cases[] = {
        {"", SmallMcuImage(), ""},
        {"A1 G", SmallMcuImage(), "Allow char '0~9' 'a~f' 'A~F' ' '!\nA space between two characters."},
        {"A0", SmallMcuImage(), "Err port."},
        {"01 02 03 04 05 06 07 08 09 0A 0B", SmallMcuImage(), ""},
        {"C0", test::CpldImage(300, false), "FPGA *.vem start format err !"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        m_peer = test::MakeSimPeer();
        m_run = std::make_unique<CUpdateRun>(m_out);
        m_out.Clear();
        const SRunOutcome outcome = Run({.port = c.port, .image = c.image});
        EXPECT_FALSE(outcome.succeeded);
        EXPECT_TRUE(outcome.refused);
        const std::vector<std::string> messages = m_out.Messages();
        if (*c.message) EXPECT_EQ(messages, std::vector<std::string>{c.message});
        else EXPECT_TRUE(messages.empty());
        EXPECT_EQ(m_out.LogText().find("Send link"), std::string::npos);
        EXPECT_EQ(m_peer->Report(0, 300).framesReceived, 0u);
    }
}

// ---- The reset sequence on DTR and RTS ------------------------------------------

// What the run did to the lines and on the wire, in order, with the time of each.
class CLineRecorder {
public:
    struct SEvent {
        std::string what;  // "dtr=1", "rts=0"; "> 02" a write starting with 02; "< F0" an answer byte
        Clock::time_point at;
    };

    // Puts itself between the run and its lines (each call answered by
    // `drives`, in turn; true once they are used up) and taps the wire.
    void Attach(CUpdateRun& run, std::vector<bool> drives = {})
    {
        m_drives = std::move(drives);
        run.DriveLinesWith([this](ControlLine line, bool asserted) {
            Add(std::string(line == ControlLine::Dtr ? "dtr=" : "rts=") + (asserted ? "1" : "0"));
            std::lock_guard<std::mutex> hold(m_lock);
            const bool driven = m_calls < m_drives.size() ? m_drives[m_calls] : true;
            ++m_calls;
            return driven;
        });
        run.Port().SetWireTap([this](bool sent, const uint8_t* bytes, size_t count) {
            if (!count) return;
            char text[8];
            std::snprintf(text, sizeof text, "%c %02X", sent ? '>' : '<', bytes[0]);
            Add(text);
        });
    }

    std::vector<SEvent> Events() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_events;
    }
    // The line changes alone.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        for (const SEvent& e : Events())
            if (e.what[0] != '>' && e.what[0] != '<') lines.push_back(e.what);
        return lines;
    }

private:
    void Add(std::string what)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_events.push_back({std::move(what), Clock::now()});
    }

    mutable std::mutex m_lock;
    std::vector<SEvent> m_events;
    std::vector<bool> m_drives;
    size_t m_calls = 0;
};

long long MsBetween(const CLineRecorder::SEvent& from, const CLineRecorder::SEvent& to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to.at - from.at).count();
}

SResetSequence Reset(const char* text)
{
    std::string error;
    std::optional<SResetSequence> sequence = ParseResetSequence(text, &error);
    EXPECT_TRUE(sequence) << error;
    return sequence.value_or(SResetSequence{});
}

// Before the link the lines change in the order given, with the waits
// between; the steps after the link come once its last hop is acknowledged
// and before the erase goes out.
TEST_F(UpdateRunTest, ResetDrivesTheLinesInOrderAroundTheLink)
{
    CLineRecorder recorder;
    recorder.Attach(*m_run);
    m_choices.reset = Reset("dtr=1,rts=1,wait=60,dtr=0,wait=40,link,rts=0");
    const Bytes cpld = test::CpldImage(300);
    ASSERT_TRUE(Run({.port = "C0 A1", .image = cpld}).succeeded) << m_out.LogText();

    const std::vector<CLineRecorder::SEvent> events = recorder.Events();
    std::vector<std::string> order;
    for (const auto& e : events) order.push_back(e.what);
    auto first = [&](const std::string& what) {
        const auto at = std::find(order.begin(), order.end(), what);
        EXPECT_NE(at, order.end()) << what;
        return static_cast<size_t>(at - order.begin());
    };
    ASSERT_GE(order.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 3),
              (std::vector<std::string>{"dtr=1", "rts=1", "dtr=0"}));
    EXPECT_EQ(order[3][0], '>') << "the link's first write comes right after the reset";
    EXPECT_EQ(recorder.Lines(), (std::vector<std::string>{"dtr=1", "rts=1", "dtr=0", "rts=0"}));
    // Both hops answered, then the boot pin let go, then the erase.
    size_t answers = 0, secondAnswer = 0;
    for (size_t i = 0; i < order.size() && answers < 2; ++i)
        if (order[i] == "< F0" && ++answers == 2) secondAnswer = i;
    ASSERT_EQ(answers, 2u);
    const size_t release = first("rts=0");
    EXPECT_GT(release, secondAnswer);
    EXPECT_EQ(release + 1, first("> 02")) << "the erase follows the release at once";

    EXPECT_GE(MsBetween(events[1], events[2]), 60);
    EXPECT_LT(MsBetween(events[1], events[2]), AtMostMs(60));
    EXPECT_GE(MsBetween(events[2], events[3]), 40);
    EXPECT_LT(MsBetween(events[2], events[3]), AtMostMs(40));

    const std::string log = m_out.LogText();
    EXPECT_NE(log.find("Reset lines dtr=1,rts=1,wait=60,dtr=0,wait=40... ok\r\nSend link A1...Ack link ok !\r\n"
                       "Send link C0...Ack link ok !\r\nReset lines after link rts=0... ok\r\nSend eras...\r\n"),
              std::string::npos)
        << log;
    EXPECT_TRUE(m_out.Messages().empty());
    EXPECT_EQ(m_peer->Report(1, 5000).session.image, cpld);
}

// A port that refuses a line gets one warning; the rest of the sequence,
// after the link too, is left out, and the run goes on.
TEST_F(UpdateRunTest, ResetLineRefusedIsWarnedOnceAndTheRunGoesOn)
{
    CLineRecorder recorder;
    recorder.Attach(*m_run, {true, false});
    m_choices.reset = Reset("dtr-reset");
    ASSERT_TRUE(Run({}).succeeded) << m_out.LogText();
    EXPECT_EQ(recorder.Lines(), (std::vector<std::string>{"dtr=1", "rts=1"}));
    EXPECT_EQ(m_out.Messages(),
              std::vector<std::string>{"the serial port cannot drive RTS (no reason given): the reset sequence is "
                                       "left out and the link goes on; the device must be in its boot loader already"});
    EXPECT_NE(m_out.LogText().find("Reset lines dtr=1,rts=1,wait=100,dtr=0,wait=50... refused !\r\nSend link A1..."),
              std::string::npos)
        << m_out.LogText();
    EXPECT_EQ(m_out.LogText().find("after link"), std::string::npos);
    EXPECT_EQ(m_peer->Report(1, 5000).session.image, SmallMcuImage());

    // Refused only after the link: the update goes on all the same.
    m_peer = test::MakeSimPeer();
    m_run = std::make_unique<CUpdateRun>(m_out);
    m_out.Clear();
    CLineRecorder after;
    after.Attach(*m_run, {true, false});
    m_choices.reset = Reset("dtr=1,link,rts=0");
    ASSERT_TRUE(Run({}).succeeded) << m_out.LogText();
    EXPECT_EQ(after.Lines(), (std::vector<std::string>{"dtr=1", "rts=0"}));
    EXPECT_EQ(m_out.Messages(),
              std::vector<std::string>{"the serial port cannot drive RTS (no reason given): the reset steps after the "
                                       "link are left out and the update goes on"});
}

// The real channel: a pseudo-terminal has no modem lines (natively Linux
// refuses the ioctl; under Wine, whose COM port is a pseudo-terminal too,
// EscapeCommFunction fails), so the run warns with the system's reason and
// updates the device that is there.
TEST_F(UpdateRunTest, PortWithoutModemLinesWarnsAndUpdates)
{
    m_choices.reset = Reset("dtr-reset");
    ASSERT_TRUE(Run({}).succeeded) << m_out.LogText();
    const std::string reason = test::SystemErrorText(test::NoModemLinesError());
    EXPECT_EQ(m_out.Messages(), std::vector<std::string>{"the serial port cannot drive DTR (" + reason +
                                                         "): the reset sequence is left out and the link goes on; "
                                                         "the device must be in its boot loader already"});
    EXPECT_EQ(m_peer->Report(1, 5000).session.image, SmallMcuImage());
}

TEST_F(UpdateRunTest, RefusedImageDrivesNoLine)
{
    CLineRecorder recorder;
    recorder.Attach(*m_run);
    m_choices.reset = Reset("dtr-reset");
    EXPECT_TRUE(Run({.port = "C0", .image = test::CpldImage(300, false)}).refused);
    EXPECT_TRUE(recorder.Events().empty());
}

// A stop request during a reset pause ends the run within a pause slice:
// no link goes out and the lines stay as they are.
TEST_F(UpdateRunTest, StopDuringAResetPauseEndsTheRunWithoutALink)
{
    CLineRecorder recorder;
    recorder.Attach(*m_run);
    m_choices.reset = Reset("dtr=1,wait=5000,dtr=0");
    std::atomic<long long> stoppedAt{0};
    const auto start = Clock::now();
    CUpdateRun* run = m_run.get();
    CJoinedThread operatorPress;
    m_out.onLog = [&, run](std::string_view piece) {
        if (piece.rfind("Reset lines", 0) == 0 && !operatorPress.Started()) {
            operatorPress.Start([&, run] {
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                stoppedAt = MsSince(start);
                run->RequestStop();
            });
        }
    };
    const SRunOutcome outcome = Run({});
    const long long endedAt = MsSince(start);
    m_out.onLog = nullptr;
    operatorPress.Join();
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_TRUE(outcome.stopped);
    ASSERT_NE(stoppedAt.load(), 0);
    EXPECT_LT(endedAt - stoppedAt, AtMostMs(kClosePauseMs + 10));
    EXPECT_EQ(recorder.Events().size(), 1u);
    EXPECT_EQ(recorder.Lines(), std::vector<std::string>{"dtr=1"});
    const std::string log = m_out.LogText();
    EXPECT_NE(log.find("Reset lines dtr=1,wait=5000,dtr=0...\r\nSend link A1...Stop link !\r\n### Fail ! ###"),
              std::string::npos)
        << log;
    EXPECT_EQ(m_peer->Report(0, 300).framesReceived, 0u);
}

// ---- The operator's stop request -----------------------------------------------

TEST_F(UpdateRunTest, StopRequestEndsEachStepWithinOneReadTimeOut)
{
    // The stop ends a step within one read time-out in force, then the run
    // closes the port with its pause.
    const SRunTiming timing{};
    const long long linkStopMs = AtMostMs(timing.linkReadConstantMs + kReadMultiplierMs + kClosePauseMs);
    const long long stepStopMs = AtMostMs(timing.readConstantMs + kReadMultiplierMs + kClosePauseMs);
    // The device holds its answer back far longer than a stop may take: a
    // stop that waited for the answer overruns the bound.
    const std::string busy = "delay=" + std::to_string(3 * stepStopMs);
    const struct {
        const char* stage;
        std::string faults;  // keeps the boot loader busy at that stage
        const char* when;    // the log line after which the operator stops
        const char* expected;
        long long stopMs;
    } cases[] = {
        {"link, silent device", "1+:silent", "Send link A1...", "Send link A1...Stop link !\r\n### Fail ! ###\r\n\r\n",
         linkStopMs},
        {"link, endless noise", "1:noise", "Send link A1...", "Send link A1...Stop link !\r\n### Fail ! ###\r\n\r\n",
         linkStopMs},
        {"erase", "2:" + busy, "Send eras...\r\n", "Send eras...\r\nStop !\r\nAck eras err !\r\n### Fail ! ###\r\n\r\n",
         stepStopMs},
        {"data", "4:" + busy, "Send data...\r\n", "Send data...\r\nStop !\r\nAck data err !\r\n### Fail ! ###\r\n\r\n",
         stepStopMs},
        // A stop request while the stop packet waits proves nothing: the run fails.
        {"stop", "6:" + busy, "Send stop...\r\n", "Send stop...\r\nStop !\r\nAck stop err !\r\n### Fail ! ###\r\n\r\n",
         stepStopMs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        m_peer = test::MakeSimPeer();
        m_run = std::make_unique<CUpdateRun>(m_out);
        m_out.Clear();
        std::atomic<long long> stoppedAt{0};
        const auto start = Clock::now();
        CUpdateRun* run = m_run.get();
        // Joined before this case's run and device go, however the case ends.
        CJoinedThread operatorPress;
        m_out.onLog = [&, run](std::string_view piece) {
            if (piece == c.when && !operatorPress.Started()) {
                // The operator presses STOP a moment after the line appears.
                operatorPress.Start([&, run] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(150));
                    stoppedAt = MsSince(start);
                    run->RequestStop();
                });
            }
        };
        const SRunOutcome outcome = Run({.faults = c.faults});
        const long long endedAt = MsSince(start);
        m_out.onLog = nullptr;
        operatorPress.Join();
        EXPECT_FALSE(outcome.succeeded);
        const std::string log = m_out.LogText();
        ASSERT_NE(stoppedAt.load(), 0) << log;
        EXPECT_LT(endedAt - stoppedAt, c.stopMs);
        const size_t at = log.rfind(c.when);
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.substr(at), c.expected);
    }
}

TEST_F(UpdateRunTest, OnlyOneRunAtATimeAndTheOwnerCanWaitForIt)
{
    Prepare({.faults = "1+:silent"});
    bool ended = false;
    m_run->OnRunEnd([&] { ended = true; });
    ASSERT_TRUE(m_run->StartRun(m_choices));
    EXPECT_TRUE(m_run->IsRunActive());
    EXPECT_FALSE(m_run->StartRun(m_choices));  // a second press while the worker lives
    m_run->RequestStop();
    m_run->WaitForRun();
    EXPECT_FALSE(m_run->IsRunActive());
    EXPECT_TRUE(ended);
    EXPECT_FALSE(m_run->Port().IsOpen());
}

TEST_F(UpdateRunTest, DestroyingARunningContextStopsItsWorkerFirst)
{
    Prepare({.faults = "1+:silent"});
    ASSERT_TRUE(m_run->StartRun(m_choices));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = Clock::now();
    m_run.reset();
    // The link read under way, then the port's close.
    EXPECT_LT(MsSince(start), AtMostMs(SRunTiming{}.linkReadConstantMs + kReadMultiplierMs + kClosePauseMs));
    EXPECT_NE(m_out.LogText().find("Stop link !\r\n"), std::string::npos);
}

// ---- Several devices at once ----------------------------------------------------

TEST(ParallelUpdateRun, FourDevicesAtOnceEachStoreTheImage)
{
    if (test::RunningUnderWine()) GTEST_SKIP() << "the serial peer daemon serves one data line";
    constexpr int kDevices = 4;
    test::CTempDir dir;
    const Bytes image = test::McuImage();  // 24 KiB
    const std::string path = dir.Write("image.bin", image);
    std::vector<std::unique_ptr<test::ISimPeer>> peers;
    std::vector<std::unique_ptr<CRecordingOutput>> outputs;
    std::vector<std::unique_ptr<CUpdateRun>> runs;
    for (int i = 0; i < kDevices; ++i) {
        peers.push_back(test::MakeSimPeer());
        std::string error;
        ASSERT_TRUE(peers.back()->Start("-", 0, &error)) << error;
        outputs.push_back(std::make_unique<CRecordingOutput>());
        runs.push_back(std::make_unique<CUpdateRun>(*outputs.back()));
        ASSERT_EQ(runs.back()->Port().OpenPort(peers.back()->PortName(), BootLoaderLine(460800)), 1);
    }
    SRunChoices choices;
    choices.path = path;
    for (auto& run : runs) ASSERT_TRUE(run->StartRun(choices));
    for (int i = 0; i < kDevices; ++i) {
        runs[i]->WaitForRun();
        EXPECT_TRUE(runs[i]->Outcome().succeeded) << outputs[i]->LogText();
        EXPECT_EQ(peers[i]->Report(1, 5000).session.image, image) << "device " << i;
    }
}

}  // namespace
}  // namespace vantix
