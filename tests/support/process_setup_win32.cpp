#include "support/process_setup.h"

#include <stdlib.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace vantix::test {

void PrepareTestProcess()
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    // The serial peer daemon names its ports through VANTIX_PEER_*, and the test
    // harness passes its own VANTIX_TEST_* (where screenshots go): those stay.
    std::vector<std::string> names;
    for (char** entry = _environ; entry && *entry; ++entry) {
        const char* eq = std::strchr(*entry, '=');
        if (!eq) continue;
        const std::string name(*entry, static_cast<size_t>(eq - *entry));
        if (name.rfind("VANTIX_", 0) == 0 && name.rfind("VANTIX_PEER_", 0) != 0 &&
            name.rfind("VANTIX_TEST_", 0) != 0) names.push_back(name);
    }
    for (const std::string& name : names) {
        _putenv_s(name.c_str(), "");  // an empty value removes it from the C library's copy
        SetEnvironmentVariableA(name.c_str(), nullptr);
    }
}

}  // namespace vantix::test
