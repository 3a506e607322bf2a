#pragma once
// Runs another program of the build (vantix itself) and collects what it printed.

#include <string>
#include <vector>

namespace vantix::test {

struct SProgramResult {
    int exitCode = -1;  // -1 when it could not be started or did not end normally
    std::string out;
    std::string err;
};

// Starts `program` with `args`, waits for it to end and returns its exit
// code, standard output and standard error.
SProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args);

// A program that lives beside the running test program, e.g. "vantix"
// (".exe" is added on Windows).
std::string SiblingProgram(const std::string& name);

}  // namespace vantix::test
