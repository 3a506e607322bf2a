#pragma once
// SSimFlash: the MCU's flash window as the simulated boot loader keeps it,
// so that what a run did to the flash can be seen by address. An erase sets
// its range to 0xFF and the data that follows lands from the erase's start
// on; bytes never held read 0xFF, as erased flash does.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantix {

// Bytes that the flash holds at an offset of the window before any run: a
// boot loader, an application written earlier.
struct SSimHeld {
    uint32_t offset = 0;
    std::vector<uint8_t> bytes;
};

struct SSimFlash {
    // Offsets 0 up to the last byte ever held, erased or written; a window
    // that nothing touched is empty.
    std::vector<uint8_t> bytes;

    // What lies beyond the window (kFlashWindowSize) is left out.
    void Put(uint32_t offset, const uint8_t* data, size_t n);
    void Erase(uint32_t offset, uint32_t n);
    // n bytes from offset, 0xFF where nothing was ever held.
    std::vector<uint8_t> Read(uint32_t offset, size_t n) const;
};

}  // namespace vantix
