#pragma once
// What every test program does before its first test: settings the caller
// happens to have in its environment (VANTIX_FW_KEY and the like) must not
// change what the tests see, and a crash must fail a test rather than wait
// on an error dialog (under Wine too).

namespace vantix::test {

void PrepareTestProcess();

}  // namespace vantix::test
