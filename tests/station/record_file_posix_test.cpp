// A report file never ends in part of a record: a write that the file takes
// only in part (here a file-size limit, as a full disk does) is taken back.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <string>

#include "station/record_file.h"
#include "support/temp_dir.h"

namespace vantix::station {
namespace {

// Sets the process's file-size limit for one test, with SIGXFSZ ignored so
// that a write past it fails instead of ending the process.
class CFileSizeLimit {
public:
    explicit CFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~CFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_oldHandler);
    }
    bool Set() const { return m_set; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_set = false;
};

TEST(RecordFile, AWriteTheFileTakesOnlyInPartIsTakenBack)
{
    // A short record, and one longer than a stdio buffer, which a buffered
    // writer would hand to the file in two pieces.
    for (const size_t length : {size_t{40}, size_t{9000}}) {
        SCOPED_TRACE(length);
        test::CTempDir dir;
        const std::string path = dir.PathOf("report.jsonl");
        const std::string line(length, 'x');
        CRecordFile file;
        std::string error;
        ASSERT_TRUE(file.Open(path, &error)) << error;
        {
            // Room for two whole lines and half of a third.
            CFileSizeLimit limit(2 * (line.size() + 1) + line.size() / 2);
            ASSERT_TRUE(limit.Set());
            EXPECT_TRUE(file.AppendWhole(line + "\n", &error)) << error;
            EXPECT_TRUE(file.AppendWhole(line + "\n", &error)) << error;
            EXPECT_FALSE(file.AppendWhole(line + "\n", &error));
            EXPECT_FALSE(error.empty());
            EXPECT_FALSE(file.AppendWhole(line + "\n", &error)) << "the file is full";
        }
        const auto content = test::ReadFileBytes(path);
        EXPECT_EQ(std::string(content.begin(), content.end()), line + "\n" + line + "\n");
        // Once the file takes lines again, they follow the whole ones.
        EXPECT_TRUE(file.AppendWhole(line + "\n", &error)) << error;
        EXPECT_EQ(test::ReadFileBytes(path).size(), 3 * (line.size() + 1));
    }
}

}  // namespace
}  // namespace vantix::station
