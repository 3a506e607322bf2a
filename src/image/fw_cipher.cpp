#include "image/fw_cipher.h"

#include <algorithm>
#include <cstring>

namespace vantix {

const FwKey g_fwKey = {0x3A, 0x7C, 0x19, 0xE5, 0x42, 0xB8, 0x6D, 0x0F};

void EncryptFwBlock(uint8_t* block, size_t n, const FwKey& key)
{
    const size_t head = std::min<size_t>(n, key.size());
    for (size_t i = 0; i < head; ++i) block[i] ^= key[i];
    // From the ninth byte on, each byte is chained to the encrypted byte eight before it.
    for (size_t i = key.size(); i < n; ++i) block[i] ^= block[i - key.size()];
}

void DecryptFwBlock(uint8_t* block, size_t n, const FwKey& key)
{
    if (n <= kFwBlockSize) {
        // From a copy of the encrypted block the loop has no dependence on its
        // own writes, so the compiler vectorises it (the loader decrypts 8 MiB).
        uint8_t encrypted[kFwBlockSize];
        std::memcpy(encrypted, block, n);
        for (size_t i = key.size(); i < n; ++i) block[i] = encrypted[i] ^ encrypted[i - key.size()];
    } else {
        // Undo the chaining from the end, while the byte eight before is still encrypted.
        for (size_t i = n; i-- > key.size();) block[i] ^= block[i - key.size()];
    }
    const size_t head = std::min<size_t>(n, key.size());
    for (size_t i = 0; i < head; ++i) block[i] ^= key[i];
}

void EncryptFwBuffer(uint8_t* data, size_t size, const FwKey& key)
{
    for (size_t offset = 0; offset < size; offset += kFwBlockSize)
        EncryptFwBlock(data + offset, std::min(kFwBlockSize, size - offset), key);
}

void DecryptFwBuffer(uint8_t* data, size_t size, const FwKey& key)
{
    for (size_t offset = 0; offset < size; offset += kFwBlockSize)
        DecryptFwBlock(data + offset, std::min(kFwBlockSize, size - offset), key);
}

}  // namespace vantix
