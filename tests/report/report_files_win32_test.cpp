// The page of vantix report replaces only a regular file: a device (NUL, a
// console, a COM port) is written through, a symbolic link stays a link,
// and a folder is refused.

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

#include "report/report_files.h"
#include "support/temp_dir.h"
#include "win32/utf16_win32.h"

namespace vantix::report {
namespace {

const std::string kPage = "<!DOCTYPE html>\n<p>the page</p>\n";

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PageFile, ADeviceIsWrittenThroughAndAFolderIsRefused)
{
    std::string error;
    EXPECT_TRUE(WriteWholeFile("NUL", kPage, &error)) << error;

    test::CTempDir dir;
    const std::string folder = dir.PathOf("folder");
    ASSERT_TRUE(CreateDirectoryW(Utf8ToWide(folder).c_str(), nullptr));
    EXPECT_FALSE(WriteWholeFile(folder, kPage, &error));
    EXPECT_EQ(error, "it is a folder");
    EXPECT_NE(GetFileAttributesW(Utf8ToWide(folder).c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);

    const std::string fresh = dir.PathOf("new.html");
    EXPECT_TRUE(WriteWholeFile(fresh, kPage, &error)) << error;
    EXPECT_EQ(ReadAll(fresh), kPage);
    EXPECT_TRUE(WriteWholeFile(fresh, "again", &error)) << error;
    EXPECT_EQ(ReadAll(fresh), "again");
}

// A symbolic link to a file: the file takes the page, and the link stays.
TEST(PageFile, ALinkStaysALink)
{
    test::CTempDir dir;
    const std::string file = dir.Write("real.html", {'o', 'l', 'd'});
    const std::string link = dir.PathOf("link.html");
    if (!CreateSymbolicLinkW(Utf8ToWide(link).c_str(), Utf8ToWide(file).c_str(), 0))
        GTEST_SKIP() << "no symbolic links here (" << GetLastError() << ")";
    // Wine answers that it made the link, and makes none.
    const DWORD attributes = GetFileAttributesW(Utf8ToWide(link).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "no symbolic link was made here";
    std::string error;
    EXPECT_TRUE(WriteWholeFile(link, kPage, &error)) << error;
    EXPECT_NE(GetFileAttributesW(Utf8ToWide(link).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    EXPECT_EQ(ReadAll(file), kPage);
}

}  // namespace
}  // namespace vantix::report
