#pragma once
// CreateProcessW as the tests call it. Wine, with many processes starting
// at once on a loaded machine, now and then fails a start with
// ERROR_INTERNAL_ERROR although nothing is wrong with the program; such a
// start is tried again, so a test fails only on what the program does.

#include <windows.h>

#include <string>

namespace vantix::test {

// As CreateProcessW with no security attributes, environment block or
// current directory of its own; GetLastError() tells why it returned FALSE.
BOOL StartProcess(const wchar_t* program, std::wstring& commandLine, BOOL inheritHandles, DWORD flags,
                  STARTUPINFOW& startup, PROCESS_INFORMATION& process);

}  // namespace vantix::test
