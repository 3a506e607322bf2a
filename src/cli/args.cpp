/*
 * Parses a command line in one pass against a table of option specs and keeps values, spellings
 * and positionals, which the commands query by an option's full name. The first error ends the
 * parsing and leaves what was read so far, so a command has to look at the error before it uses
 * the rest. Close names are found by edit distance. The run settings are layered: the caller's
 * values, then the environment, then the options.
 */
#include "cli/args.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cli/cli_settings.h"
#include "cli/commands.h"

namespace vantix::cli {

CArgs::CArgs(int argc, char** argv, std::span<const SOptionSpec> specs)
{
    // Once set, every later argument is positional, even one that begins with a dash.
    bool optionsEnded = false;
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        // A lone '-' and an empty argument count as positionals as well.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            m_positionals.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name;
        std::optional<std::string> inlineValue;
        const SOptionSpec* option = nullptr;
        if (arg.rfind("--", 0) != 0) {
            // -c COM3, -cCOM3, -q
            for (const SOptionSpec& s : specs)
                if (s.shortName && arg[1] == s.shortName) option = &s;
            // -qx is refused when -q takes no value: short flags cannot be bundled.
            if (!option || (arg.size() > 2 && !option->takesValue)) {
                m_error = "unknown option '" + arg + "'";
                m_unknownOption = true;
                return;
            }
            if (arg.size() > 2) inlineValue = arg.substr(2);
            name = option->name;
        } else {
            name = arg.substr(2);
            // Splits at the first '=', so --key=a=b gives the value a=b.
            if (size_t eq = name.find('='); eq != std::string::npos) {
                inlineValue = name.substr(eq + 1);
                name.resize(eq);
            }
            for (const SOptionSpec& s : specs)
                if (name == s.name) option = &s;
            if (!option) {
                std::vector<std::string> valid;
                for (const SOptionSpec& s : specs) valid.push_back(s.name);
                m_error = "unknown option '--" + name + "'";
                if (const std::string near = NearestName(name, valid); !near.empty())
                    m_error += " (did you mean '--" + near + "'?)";
                m_unknownOption = true;
                return;
            }
        }
        // Taken before an alias is resolved, so that messages can name what was typed: -cCOM3 is
        // kept as -c, --port=A1 as --port.
        const std::string spelling = arg.rfind("--", 0) == 0 ? "--" + name : arg.substr(0, 2);
        // An alias counts as the option it stands for.
        if (const char* target = option->aliasOf) {
            // From here on the target's own spec decides whether a value is taken.
            for (const SOptionSpec& s : specs)
                if (!std::strcmp(s.name, target)) option = &s;
        }
        m_spellings[option->name] = spelling;
        if (!option->takesValue) {
            if (inlineValue) {
                m_error = "option '--" + name + "' takes no value";
                return;
            }
            // The empty entry is what makes Has() true for a flag.
            m_values[option->name].push_back({});
            continue;
        }
        if (!inlineValue && option->numberOptional) {
            // Only digits are taken, so in '--repeat FILE' the FILE stays positional; the empty
            // string set here keeps the step below from consuming it.
            const bool number = i + 1 < argc && *argv[i + 1] &&
                                std::all_of(argv[i + 1], argv[i + 1] + std::strlen(argv[i + 1]),
                                            [](char c) { return c >= '0' && c <= '9'; });
            inlineValue = number ? argv[++i] : "";
        }
        if (!inlineValue) {
            if (i + 1 >= argc) {
                m_error = "option '--" + name + "' needs a value";
                return;
            }
            inlineValue = argv[++i];
        }
        m_values[option->name].push_back(*inlineValue);
    }
}

namespace {

// Levenshtein distance in a single row: row[j] holds the edits from the first i characters of a to
// the first j of b, and diagonal keeps the previous row's value that was just overwritten.
size_t EditDistance(const std::string& a, const std::string& b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string NearestName(const std::string& name, const std::vector<std::string>& valid)
{
    std::string best;
    size_t bestDistance = 3;  // more than two edits away is no longer a typo
    for (const std::string& candidate : valid) {
        size_t distance = EditDistance(name, candidate);
        // A name cut short counts as one edit at most, however much is missing. An empty name
        // would begin every candidate and is left out.
        if (!name.empty() && candidate.rfind(name, 0) == 0) distance = std::min<size_t>(distance, 1);
        // Strictly less, so among equally near names the first in the list wins.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = candidate;
        }
    }
    return best;
}

int UnknownNameError(const std::string& command, const std::string& error)
{
    std::fprintf(stderr, "%s: %s; '%s --help' lists them all\n", command.c_str(), error.c_str(), command.c_str());
    return kExitUsage;
}

int UsageErrorLine(const std::string& command, const std::string& error)
{
    std::fprintf(stderr, "%s: %s; see '%s --help'\n", command.c_str(), error.c_str(), command.c_str());
    return kExitUsage;
}

std::optional<std::string> CArgs::Value(const std::string& name) const
{
    auto it = m_values.find(name);
    if (it == m_values.end() || it->second.empty()) return std::nullopt;
    return it->second.back();
}

std::string CArgs::Spelling(const std::string& name) const
{
    auto it = m_spellings.find(name);
    return it == m_spellings.end() ? "--" + name : it->second;
}

std::vector<std::string> CArgs::Values(const std::string& name) const
{
    auto it = m_values.find(name);
    return it == m_values.end() ? std::vector<std::string>{} : it->second;
}

std::optional<SSettingsError> LoadSettings(const CArgs& args, SSettings& settings)
{
    using namespace station;
    // The run settings are the rows of the key and the preamble.
    const auto runSetting = [](const SLineSetting& setting) {
        return std::string_view(setting.key) == "key" || std::string_view(setting.key) == "preamble";
    };
    SLineSetup setup;
    setup.settings = settings;
    // The predicate answers 'given' for rows outside the run settings, so a bad value in their
    // variables cannot fail this command; an option spares its own variable likewise.
    if (std::optional<std::string> error = ApplyEnvironment(setup, [&](const SLineSetting& setting) {
            return !runSetting(setting) || args.Has(setting.option);
        }))
        return SSettingsError{*error, true};
    for (const SLineSetting& setting : LineSettings()) {
        if (!runSetting(setting)) continue;
        const std::optional<std::string> value = args.Value(setting.option);
        if (!value) continue;
        if (const std::string why = setting.take(*value, setup, "."); !why.empty())
            return SSettingsError{SettingRefusal(setting, SettingSource::Option, why), false};
    }
    // Copied back only once everything is taken, so an error leaves the caller's settings alone.
    settings = setup.settings;
    return std::nullopt;
}

}  // namespace vantix::cli
