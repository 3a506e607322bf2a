#pragma once
// A small option parser for the vantix commands: --name, --name VALUE,
// --name=VALUE, -n, -n VALUE, aliases, repeatable options, and positional
// arguments. A misspelt name gets the nearest valid one.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "protocol/run_settings.h"

namespace vantix::cli {

struct SOptionSpec {
    const char* name;    // without the leading "--"
    bool takesValue;
    char shortName = 0;  // -c for --com; 0: none
    const char* aliasOf = nullptr;  // another name for this option (--port for --target)
    // The value may be left out (--repeat, --repeat 5, --repeat=5): a value
    // in the next argument counts only when it is a whole number; without
    // one the option's value is "".
    bool numberOptional = false;
};

class CArgs {
public:
    // Parses argv[0..argc) against specs. Error() tells what was wrong, if anything.
    CArgs(int argc, char** argv, std::span<const SOptionSpec> specs);
    CArgs(int argc, char** argv, std::initializer_list<SOptionSpec> specs)
        : CArgs(argc, argv, std::span<const SOptionSpec>(specs.begin(), specs.size()))
    {
    }

    const std::string& Error() const { return m_error; }
    // The error is an option name that does not exist (Error() then says
    // which, and the nearest valid name if one is near).
    bool UnknownOption() const { return m_unknownOption; }
    bool Has(const std::string& name) const { return m_values.count(name) != 0; }
    // The last value given for an option, if any.
    std::optional<std::string> Value(const std::string& name) const;
    // Every value given for a repeatable option, in order.
    std::vector<std::string> Values(const std::string& name) const;
    const std::vector<std::string>& Positionals() const { return m_positionals; }
    // The option as the command line last named it ("--port", "-t" for
    // --target); "--name" when it was not given.
    std::string Spelling(const std::string& name) const;

private:
    std::map<std::string, std::vector<std::string>> m_values;
    std::map<std::string, std::string> m_spellings;
    std::vector<std::string> m_positionals;
    std::string m_error;
    bool m_unknownOption = false;
};

// The valid name nearest to `name` (at most two edits away, or one that
// begins with it), or "" when none is near.
std::string NearestName(const std::string& name, const std::vector<std::string>& valid);

// A misspelt option or command: one line with the nearest valid name and
// where the help is, no whole help. Returns the usage exit status.
int UnknownNameError(const std::string& command, const std::string& error);
// Any other usage error: one line that says what is wrong and where the
// help is. Returns the usage exit status.
int UsageErrorLine(const std::string& command, const std::string& error);

// The run settings a command without a station works with (vantix check,
// vantix sim): the defaults, then the environment, then --key and
// --preamble where the command takes them, each read as the settings table
// reads it.
struct SSettingsError {
    std::string message;
    bool fromEnvironment;  // a malformed variable, not a malformed option
};
std::optional<SSettingsError> LoadSettings(const CArgs& args, SSettings& settings);

}  // namespace vantix::cli
