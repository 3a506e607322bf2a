#pragma once
// The kind of target the first target-port byte names, by its high nibble.

#include <cstdint>

namespace vantix {

enum class TargetKind : uint8_t {
    Mcu,      // A: an ARM Cortex-M image (A0 the boot loader itself)
    Cpld,     // C: a programmable-logic file
    Debug,    // D: the debug port
    Eeprom,   // E: an EDID block
    Flash,    // F: an HTML page bundle
    Unknown,  // 0 to 9, B
};

constexpr TargetKind TargetKindOf(uint8_t portByte)
{
    switch (portByte >> 4) {
    case 0xA: return TargetKind::Mcu;
    case 0xC: return TargetKind::Cpld;
    case 0xD: return TargetKind::Debug;
    case 0xE: return TargetKind::Eeprom;
    case 0xF: return TargetKind::Flash;
    default: return TargetKind::Unknown;
    }
}

// A0 names the MCU's boot loader image; A1 to AF an application.
constexpr bool IsBootLoaderImage(uint8_t portByte) { return portByte == 0xA0; }

}  // namespace vantix
