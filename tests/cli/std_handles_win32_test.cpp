// vantix.exe with standard handles that cannot take its text: a pipe whose
// reader has gone, or no handle at all (a service, a program without a
// console). No crash, and text that could not be written counts as lost.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/image_builder.h"
#include "support/temp_dir.h"
#include "support/start_process_win32.h"
#include "win32/utf16_win32.h"

namespace vantix {
namespace {

// Runs vantix with the given standard output and error handles (inheritable,
// or null for none) and returns its exit code.
int RunWithHandles(const std::vector<std::string>& args, HANDLE out, HANDLE err)
{
    std::wstring commandLine = L"\"" + Utf8ToWide(VANTIX_EXE) + L"\"";
    for (const std::string& a : args) commandLine += L" \"" + Utf8ToWide(a) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    if (!test::StartProcess(nullptr, commandLine, TRUE, 0, startup, process))
        return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    const bool ended = GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ended ? static_cast<int>(code) : -1;
}

HANDLE InheritableFile(const std::string& path)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(Utf8ToWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string ReadText(const std::string& path)
{
    const std::vector<uint8_t> bytes = test::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Standard output is a pipe whose reader has gone: every write fails.
TEST(VantixStdHandles, ReaderThatHasGoneIsLostOutput)
{
    test::CTempDir dir;
    const std::string image = dir.Write("app.bin", test::McuImage());
    const struct {
        std::vector<std::string> args;
        int exitCode;  // a failure of the work itself stays
        const char* says;
    } cases[] = {
        {{"check", image}, 5, "vantix check: standard output could not be written in full"},
        {{"--help"}, 5, "vantix: standard output could not be written in full"},
        {{"ports", "--json"}, 5, "vantix ports: standard output could not be written in full"},
        {{"update", "--com", "COM199", image}, 4, "error: cannot open the serial port COM199: not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE reader = nullptr, writer = nullptr;
        ASSERT_TRUE(CreatePipe(&reader, &writer, &inherit, 0));
        CloseHandle(reader);
        const std::string errPath = dir.PathOf("err.txt");
        HANDLE err = InheritableFile(errPath);
        ASSERT_NE(err, INVALID_HANDLE_VALUE);
        const int exitCode = RunWithHandles(c.args, writer, err);
        CloseHandle(writer);
        CloseHandle(err);
        const std::string text = ReadText(errPath);
        EXPECT_EQ(exitCode, c.exitCode) << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
    }
}

// No standard handles at all. (Wine gives such a program its own terminal
// streams instead, so there the text may still arrive; what must hold
// everywhere is the exit status of the work.)
TEST(VantixStdHandles, MissingHandlesAreNoCrash)
{
    test::CTempDir dir;
    const std::string image = dir.Write("app.bin", test::McuImage());
    EXPECT_EQ(RunWithHandles({"update", "--com", "COM199", image}, nullptr, nullptr), 4);
    const int checked = RunWithHandles({"check", image}, nullptr, nullptr);
    EXPECT_TRUE(checked == 0 || checked == 5) << checked;
}

}  // namespace
}  // namespace vantix
