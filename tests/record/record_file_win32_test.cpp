// A report that is no file (NUL, a COM port, a pipe) is refused, with why,
// as on every system: it would keep no record.

#include <gtest/gtest.h>

#include <string>

#include "record/record_file.h"
#include "support/temp_dir.h"

namespace vantix::record {
namespace {

TEST(RecordFile, AReportThatIsNoFileIsRefused)
{
    CRecordFile device;
    std::string error;
    EXPECT_FALSE(device.Open("NUL", &error));
    EXPECT_EQ(error, "it is a device; records go to a regular file, a terminal or standard output (-)");

    test::CTempDir dir;
    CRecordFile file;
    ASSERT_TRUE(file.Open(dir.PathOf("report.jsonl"), &error)) << error;
    EXPECT_TRUE(file.AppendWhole("{}\n", &error)) << error;
    EXPECT_EQ(test::ReadFileBytes(dir.PathOf("report.jsonl")).size(), 3u);
}

}  // namespace
}  // namespace vantix::record
