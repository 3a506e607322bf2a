#pragma once
// A PNG file from 8-bit RGBA pixels, stored without compression: enough for
// screenshots, with no library to find on either platform.

#include <cstdint>
#include <string>
#include <vector>

namespace vantix::test {

// rgba: width * height * 4 bytes, rows from the top. False when the file cannot be written.
bool WritePng(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba);

// The pixels back from a PNG written by WritePng (stored blocks only), for tests.
bool ReadStoredPng(const std::string& path, uint32_t& width, uint32_t& height, std::vector<uint8_t>& rgba);

}  // namespace vantix::test
