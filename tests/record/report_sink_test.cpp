// The report that several ports write at once: a record the file does not
// take (a full disk) is kept, with every later one, and written in order
// once the file takes them again; the trouble is told when it begins and
// when it ends.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "record/report_sink.h"
#include "support/fake_record_lines.h"

namespace vantix::record {
namespace {

using test::CFakeLines;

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
