#pragma once
// What the image check looked at for the target the first target-port byte
// names, and what would pass: said after a refused image, in plain words.

#include <cstdint>
#include <string>

#include "protocol/update_run.h"

namespace vantix::station {

std::string ImageRefusalText(uint8_t portByte);

// For an image that passes for a target whose files are not checked
// (ImageContentChecked false): that nothing in it was looked at.
std::string UncheckedImageText(uint8_t portByte);

// The same for the image a run refused: why the file could not be opened or
// read when that was the refusal ("Open file err !" names no file and no
// cause), else what was checked and what would pass.
std::string ImageRefusalNote(const std::string& fileFailure, uint8_t portByte);
std::string ImageRefusalNote(const SRunOutcome& outcome);

}  // namespace vantix::station
