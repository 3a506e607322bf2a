#pragma once
// The text forms that the serial peer daemon (wine_serial_peer.cpp) and its
// clients share: bytes as hexadecimal digits, line settings as words.
// Portable: the daemon is a native program, one client runs under Wine.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "serial/rs_com.h"
#include "sim/sim_engine.h"

namespace vantix::test {

// Environment variables through which the daemon names its two COM ports to
// the program it runs ("COM20", "COM21").
inline constexpr const char* kEnvPeerDataPort = "VANTIX_PEER_DATA_PORT";
inline constexpr const char* kEnvPeerControlPort = "VANTIX_PEER_CONTROL_PORT";

std::string ToHex(const std::vector<uint8_t>& bytes);
// False on an odd count or a character that is not a hexadecimal digit.
bool FromHex(std::string_view text, std::vector<uint8_t>& bytes);

// "115200 8 N 2": baud, data bits, parity (N, O, E, M, S), stop bits (1, 1.5, 2).
std::string FormatLine(const SLineSettings& line);
bool ParseLine(std::string_view text, SLineSettings& line);

// Where a simulated device's bulky parts travel: files named by their paths.
struct SSimReportFiles {
    std::string image;       // the session's image
    std::string transcript;  // the transcript, one frame a line
    std::string flash;       // the MCU flash window's bytes
};

// A simulated device's report as one answer line of words NAME=VALUE.
std::string FormatSimReport(const SSimReport& report, const SSimReportFiles& files);
// Everything but what travels in the files; false on a malformed line.
bool ParseSimReport(std::string_view text, SSimReport& report, SSimReportFiles& files);

// Bytes held in the flash window, as a word of the SIM command: "hold=OFFSET:HEX".
std::string FormatHeldFlash(const SSimHeld& held);
// False when the word is not one.
bool ParseHeldFlash(std::string_view word, SSimHeld& held);

// Blank-separated words of one command or answer line.
std::vector<std::string> SplitWords(std::string_view text);

}  // namespace vantix::test
