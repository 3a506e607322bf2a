// The record's line as the writer begins it, and its time form written and
// read back.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "record/run_record.h"

namespace vantix::record {
namespace {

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

}  // namespace
}  // namespace vantix::record
