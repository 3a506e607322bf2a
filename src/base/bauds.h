#pragma once
// The baud rates the line runs at: the window's BAUD list, the command's
// --baud, the completions, and what the channel opens a port at.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace vantix {

inline constexpr std::array<int32_t, 9> kBaudRates = {2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800};
inline constexpr int32_t kDefaultBaud = 115200;

constexpr bool IsBaudRate(int32_t baud)
{
    return std::find(kBaudRates.begin(), kBaudRates.end(), baud) != kBaudRates.end();
}

// "2400 4800 ... 460800", for help texts and messages.
inline std::string BaudRatesText()
{
    std::string text;
    for (int32_t baud : kBaudRates) text.append(text.empty() ? "" : " ").append(std::to_string(baud));
    return text;
}

}  // namespace vantix
