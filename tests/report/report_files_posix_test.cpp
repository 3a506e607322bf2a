// The page of vantix report replaces only a regular file: what else its
// name leads to (a device node, a fifo, a symbolic link) stays what it is.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "report/report_files.h"
#include "support/temp_dir.h"

namespace vantix::report {
namespace {

const std::string kPage = "<!DOCTYPE html>\n<p>the page</p>\n";

struct stat LinkStat(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

std::string ReadAll(const std::string& path)
{
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY);
    char buffer[4096];
    for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    if (fd >= 0) ::close(fd);
    return text;
}

// A fifo that a program reads takes the page through it; one that no
// program reads would hold the command for ever, and is refused.
TEST(PageFile, AFifoIsWrittenThroughAndStaysAFifo)
{
    test::CTempDir dir;
    const std::string fifo = dir.PathOf("page.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string error;
    EXPECT_FALSE(WriteWholeFile(fifo, kPage, &error));
    EXPECT_EQ(error, "a fifo that no program reads");

    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(WriteWholeFile(fifo, kPage, &error)) << error;
    char buffer[4096];
    const ssize_t got = ::read(reader, buffer, sizeof buffer);
    ::close(reader);
    EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<size_t>(got) : 0), kPage);
    EXPECT_TRUE(S_ISFIFO(LinkStat(fifo).st_mode));
}

// A device node is written through, never replaced: as root, --html
// /dev/null must leave the system's device in place. (Made here, where a
// user that may make one can.)
TEST(PageFile, ADeviceNodeIsWrittenThroughAndStaysADevice)
{
    test::CTempDir dir;
    const std::string node = dir.PathOf("null");
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "cannot make a device node here";
    std::string error;
    EXPECT_TRUE(WriteWholeFile(node, kPage, &error)) << error;
    const struct stat st = LinkStat(node);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_rdev, makedev(1, 3));
}

// A symbolic link is followed: to a file, that file takes the page and the
// link stays; to a device, the page goes through; to nothing, it is refused.
// What cannot take a page is refused and left alone.
TEST(PageFile, ALinkStaysALinkAndWhatTakesNoPageIsRefused)
{
    test::CTempDir dir;
    const std::string file = dir.Write("real.html", {'o', 'l', 'd'});
    const std::string toFile = dir.PathOf("to-file.html");
    const std::string toDevice = dir.PathOf("to-null.html");
    const std::string toNothing = dir.PathOf("to-nothing.html");
    const std::string folder = dir.PathOf("folder");
    ASSERT_EQ(::symlink(file.c_str(), toFile.c_str()), 0);
    ASSERT_EQ(::symlink("/dev/null", toDevice.c_str()), 0);
    ASSERT_EQ(::symlink(dir.PathOf("none").c_str(), toNothing.c_str()), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);

    std::string error;
    EXPECT_TRUE(WriteWholeFile(toFile, kPage, &error)) << error;
    EXPECT_TRUE(S_ISLNK(LinkStat(toFile).st_mode));
    EXPECT_EQ(ReadAll(file), kPage);
    EXPECT_TRUE(WriteWholeFile(toDevice, kPage, &error)) << error;
    EXPECT_TRUE(S_ISLNK(LinkStat(toDevice).st_mode));

    const struct {
        std::string path;
        const char* why;
    } refused[] = {{toNothing, "it is a symbolic link to nothing"}, {folder, "it is a folder"}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.path);
        const mode_t before = LinkStat(r.path).st_mode;
        EXPECT_FALSE(WriteWholeFile(r.path, kPage, &error));
        EXPECT_EQ(error, r.why);
        EXPECT_EQ(LinkStat(r.path).st_mode, before);
    }
    // A new name and a regular file are made whole, as before.
    const std::string fresh = dir.PathOf("new.html");
    EXPECT_TRUE(WriteWholeFile(fresh, kPage, &error)) << error;
    EXPECT_EQ(ReadAll(fresh), kPage);
    EXPECT_TRUE(WriteWholeFile(fresh, "again", &error)) << error;
    EXPECT_EQ(ReadAll(fresh), "again");
}

}  // namespace
}  // namespace vantix::report
