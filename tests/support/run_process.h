#pragma once
// Runs a program to its end with its standard output and error captured,
// for tests that drive the vantix command as an operator would.

#include <string>
#include <utility>
#include <vector>

namespace vantix::test {

struct SProcessResult {
    int exitCode = -1;  // -1 when the program could not be started or did not end normally
    std::string out;
    std::string err;
};

// program and args are UTF-8; env holds variables set for the child only.
SProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& env = {});

}  // namespace vantix::test
