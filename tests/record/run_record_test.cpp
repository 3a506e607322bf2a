// The record's time form, written and read back; and the report that
// several ports write at once: a record the file does not take (a full
// disk) is kept, with every later one, and written in order once the file
// takes them again; the trouble is told when it begins and when it ends.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "record/run_record.h"
#include "support/fake_record_lines.h"

namespace vantix::record {
namespace {

using test::CFakeLines;
using std::chrono::milliseconds;

// Every record says its program, version and format first.
TEST(RunRecord, SaysItsFormat)
{
    SRunRecord record;
    record.port = "COM7";
    record.result = RecordResultWord(RecordResult::Succeeded);
    const std::string line = RunRecordJson(record);
    EXPECT_EQ(line.rfind(std::string("{\"program\": \"vantix\", \"version\": \"") + ProgramVersion() +
                             "\", \"format\": 1, \"station\": ",
                         0),
              0u)
        << line;
    EXPECT_EQ(kRecordFormat, 1u);
}

TEST(RecordTime, TheWritersAndTheReadersFormAreOne)
{
    // Leap days and all.
    for (const char* text : {"1970-01-01T00:00:00.000Z", "2000-02-29T12:34:56.789Z", "2026-12-31T23:59:59.999Z",
                             "2100-03-01T00:00:00.001Z", "2262-04-11T23:47:16.854Z"}) {
        const std::optional<int64_t> ms = ParseIsoTime(text);
        ASSERT_TRUE(ms) << text;
        EXPECT_EQ(IsoTimeText(RecordTime(milliseconds(*ms))), text);
    }
    EXPECT_EQ(IsoTimeText(kEarliestRecordTime), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(IsoTimeText(kLatestRecordTime), "2262-04-11T23:47:16.854Z");
}

SRunRecord Record(uint32_t board)
{
    SRunRecord record;
    record.port = "COM7";
    record.board = board;
    record.result = "succeeded";
    return record;
}

class ReportSinkTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto lines = std::make_unique<CFakeLines>();
        m_fake = lines.get();
        m_sink.OpenOn(std::move(lines));
        m_sink.OnTrouble([this](const std::string& error, size_t kept) { m_told.emplace_back(error, kept); });
    }

    CFakeLines* m_fake = nullptr;
    CReportSink m_sink;
    std::vector<std::pair<std::string, size_t>> m_told;
};

TEST_F(ReportSinkTest, KeepsWhatTheFileDoesNotTakeAndWritesItInOrderLater)
{
    m_sink.Write(Record(1));
    m_fake->Refuse(true);
    m_sink.Write(Record(2));
    m_sink.Write(Record(3));
    EXPECT_FALSE(m_sink.Healthy());
    EXPECT_EQ(m_sink.Kept().size(), 2u);
    EXPECT_FALSE(m_sink.WriteKept());
    // Said once, when the trouble began.
    ASSERT_EQ(m_told.size(), 1u);
    EXPECT_EQ(m_told[0], (std::pair<std::string, size_t>{"No space left on device", 1}));

    m_fake->Refuse(false);
    m_sink.Write(Record(4));  // written only behind those kept before it
    EXPECT_TRUE(m_sink.Healthy());
    EXPECT_TRUE(m_sink.Kept().empty());
    const std::vector<std::string> written = m_fake->Lines();
    ASSERT_EQ(written.size(), 4u);
    for (uint32_t board = 1; board <= 4; ++board) {
        const std::string& line = written[board - 1];
        EXPECT_NE(line.find("\"board\": " + std::to_string(board) + ","), std::string::npos) << line;
        EXPECT_EQ(line.back(), '\n');
        EXPECT_EQ(line.find('\n'), line.size() - 1) << "one record, one line";
    }
}

TEST_F(ReportSinkTest, TellsWhenTheKeptRecordsAreWrittenAgain)
{
    m_fake->Refuse(true);
    m_sink.Write(Record(1));
    m_sink.Write(Record(2));
    m_fake->Refuse(false);
    EXPECT_TRUE(m_sink.WriteKept());
    ASSERT_EQ(m_told.size(), 2u);
    EXPECT_EQ(m_told[1], (std::pair<std::string, size_t>{"", 2}));
    EXPECT_EQ(m_fake->Lines().size(), 2u);
}

}  // namespace
}  // namespace vantix::record
