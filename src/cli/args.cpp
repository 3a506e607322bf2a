#include "cli/args.h"

#include <cstring>

#include "cli/cli_settings.h"

namespace vantix::cli {

CArgs::CArgs(int argc, char** argv, std::initializer_list<SOptionSpec> specs)
{
    bool optionsEnded = false;
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            m_positionals.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h") arg = "--help";
        if (arg.rfind("--", 0) != 0) {
            m_error = "unknown option '" + arg + "'";
            return;
        }
        std::string name = arg.substr(2);
        std::optional<std::string> inlineValue;
        if (size_t eq = name.find('='); eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        const SOptionSpec* option = nullptr;
        for (const SOptionSpec& s : specs)
            if (name == s.name) option = &s;
        if (!option) {
            m_error = "unknown option '--" + name + "'";
            return;
        }
        if (!option->takesValue) {
            if (inlineValue) {
                m_error = "option '--" + name + "' takes no value";
                return;
            }
            m_values[name].push_back({});
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= argc) {
                m_error = "option '--" + name + "' needs a value";
                return;
            }
            inlineValue = argv[++i];
        }
        m_values[name].push_back(*inlineValue);
    }
}

std::optional<std::string> CArgs::Value(const std::string& name) const
{
    auto it = m_values.find(name);
    if (it == m_values.end() || it->second.empty()) return std::nullopt;
    return it->second.back();
}

std::vector<std::string> CArgs::Values(const std::string& name) const
{
    auto it = m_values.find(name);
    return it == m_values.end() ? std::vector<std::string>{} : it->second;
}

std::optional<SSettingsError> LoadSettings(const CArgs& args, SSettings& settings)
{
    if (std::optional<std::string> error = ApplyEnvironment(settings)) return SSettingsError{*error, true};
    if (std::optional<std::string> key = args.Value("key"))
        if (!ParseHexBytes(*key, settings.fwKey.data(), settings.fwKey.size()))
            return SSettingsError{"--key must be 16 hexadecimal digits", false};
    if (std::optional<std::string> preamble = args.Value("preamble"))
        if (!ParseHexBytes(*preamble, settings.linkPreamble.data(), settings.linkPreamble.size()))
            return SSettingsError{"--preamble must be 8 hexadecimal digits", false};
    return std::nullopt;
}

}  // namespace vantix::cli
