// A report file never ends in part of a record: a write that the file takes
// only in part (here a file-size limit, as a full disk does) is taken back.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include "record/record_file.h"
#include "support/pty_master.h"
#include "support/temp_dir.h"

namespace vantix::record {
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

// A report that is no file is refused at once, with why: a fifo that no
// program reads would otherwise hold the station before its first board,
// without a word, and a fifo or a device keeps no record. A terminal takes
// the records to be read as they come.
TEST(RecordFile, AReportThatIsNoFileIsRefusedAtOnce)
{
    test::CTempDir dir;
    const std::string fifo = dir.PathOf("report.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        bool reader;  // a program holds the fifo open for reading
        const char* why;
    } cases[] = {
        {fifo, false, "it is a fifo; records go to a regular file, a terminal or standard output (-)"},
        {fifo, true, "it is a fifo; records go to a regular file, a terminal or standard output (-)"},
        {"/dev/null", false, "it is a device; records go to a regular file, a terminal or standard output (-)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + (c.reader ? " with a reader" : ""));
        const int reader = c.reader ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        auto opened = std::async(std::launch::async, [&] {
            CRecordFile file;
            std::string error;
            const bool open = file.Open(c.path, &error);
            return std::pair{open, error};
        });
        if (opened.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the open waits for a reader";
            ::close(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));  // lets it go
        }
        const auto [open, error] = opened.get();
        if (reader >= 0) ::close(reader);
        EXPECT_FALSE(open);
        EXPECT_EQ(error, c.why);
    }
    struct stat st {};
    EXPECT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    test::CPtyMaster terminal;
    CRecordFile file;
    std::string error;
    ASSERT_TRUE(file.Open(terminal.SlavePath(), &error)) << error;
    EXPECT_TRUE(file.AppendWhole("{}\n", &error)) << error;
    const std::vector<uint8_t> got = terminal.Read(3, 20000);
    EXPECT_EQ(std::string(got.begin(), got.end()), "{}\n");
}

}  // namespace
}  // namespace vantix::record
