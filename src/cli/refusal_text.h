#pragma once
// What the image check looked at for the target the first target-port byte
// names, and what would pass: said after a refused image, in plain words.

#include <cstdint>
#include <string>

namespace vantix::cli {

std::string ImageRefusalText(uint8_t portByte);

// For an image that passes for a target whose files are not checked
// (ImageContentChecked false): that nothing in it was looked at.
std::string UncheckedImageText(uint8_t portByte);

// The same for a refused image at `path`, or "" when the file cannot be
// read at all (its refusal says so already).
std::string ImageRefusalNote(const std::string& path, uint8_t portByte);

}  // namespace vantix::cli
