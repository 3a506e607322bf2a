#pragma once
// The image of a command's runs, checked once before any port is opened.

#include <cstdint>

#include "protocol/operator_output.h"
#include "protocol/run_settings.h"
#include "protocol/update_run.h"

namespace vantix::station {

// Loads and checks the image of `choices` for the target `portByte` names,
// as each run will. A refusal, which every run would meet alike, is told on
// `output` once and whole: the load's log, the refusal and what would pass.
// An image that passes is told nothing here: each run shows its own load.
bool CheckStationImage(const SRunChoices& choices, uint8_t portByte, const SSettings& settings,
                       IOperatorOutput& output);

}  // namespace vantix::station
