#pragma once
// The options of each command, one table each: the parser takes them from
// here, and the tests hold the help texts and the completions to them.
// vantix update's are its own and the settings table's.

#include <span>

#include "cli/args.h"

namespace vantix::cli {

std::span<const SOptionSpec> CheckOptions();
std::span<const SOptionSpec> UpdateOptions();
std::span<const SOptionSpec> PortsOptions();
std::span<const SOptionSpec> SimOptions();
std::span<const SOptionSpec> ReportOptions();

struct SCommandOptions {
    const char* command;  // "update"
    std::span<const SOptionSpec> options;
};
// Every command with its table.
std::span<const SCommandOptions> CommandOptionTables();

}  // namespace vantix::cli
