/*
 * Checks the firmware block cipher, which works in place, against hand-computed bytes and by round
 * trips. The first eight bytes of a block are XORed with the key, and the ninth with the encrypted
 * first byte. A buffer is cut into 128-byte blocks that share nothing but the key, so single-block
 * calls must agree with whole-buffer ones.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "image/fw_cipher.h"
#include "support/image_builder.h"

namespace vantix {
namespace {

TEST(FwCipher, RoundTripForEveryBlockLength)
{
    const test::Bytes plain = test::PseudoRandomBytes(kFwBlockSize, 1);
    for (size_t n = 1; n <= kFwBlockSize; ++n) {
        test::Bytes block(plain.begin(), plain.begin() + n);
        EncryptFwBlock(block.data(), n);
        // Without this check a cipher that did nothing would pass the round trip.
        EXPECT_NE(block, test::Bytes(plain.begin(), plain.begin() + n)) << n;
        DecryptFwBlock(block.data(), n);
        EXPECT_EQ(block, test::Bytes(plain.begin(), plain.begin() + n)) << "length " << n;
    }
}

TEST(FwCipher, FiveBytesUseTheKeyOnly)
{
    uint8_t block[5] = {0x00, 0x11, 0x22, 0x33, 0x44};
    EncryptFwBlock(block, 5);
    // Plain byte XOR key byte at the same position: 0x11 ^ 0x7C gives 0x6D.
    const uint8_t expected[5] = {0x00 ^ 0x3A, 0x11 ^ 0x7C, 0x22 ^ 0x19, 0x33 ^ 0xE5, 0x44 ^ 0x42};
    EXPECT_EQ(0, std::memcmp(block, expected, 5));
}

TEST(FwCipher, NinthByteIsChainedToTheEncryptedFirst)
{
    uint8_t block[9] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x99};
    EncryptFwBlock(block, 9);
    // 0x10 ^ 0x3A is 0x2A, so the ninth byte becomes 0x99 ^ 0x2A = 0xB3.
    const uint8_t first = 0x10 ^ 0x3A;
    EXPECT_EQ(block[0], first);
    EXPECT_EQ(block[7], 0x80 ^ 0x0F);
    EXPECT_EQ(block[8], 0x99 ^ first);
    // Decryption needs the encrypted first byte: 0xB3 ^ 0x2A gives 0x99 again, while the restored
    // 0x10 would give 0xA3.
    DecryptFwBlock(block, 9);
    EXPECT_EQ(block[8], 0x99);
    EXPECT_EQ(block[0], 0x10);
}

TEST(FwCipher, TheKeyIsASetting)
{
    const FwKey other = {1, 2, 3, 4, 5, 6, 7, 8};
    // Zero bytes XORed with the key come out as the key itself.
    uint8_t a[3] = {0, 0, 0};
    EncryptFwBlock(a, 3, other);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[2], 3);
}

TEST(FwCipher, BlocksOfABufferAreIndependent)
{
    const test::Bytes plain = test::PseudoRandomBytes(300, 2);
    const test::Bytes encrypted = test::Encrypted(plain);
    test::Bytes changed = plain;
    changed[5] ^= 0xFF;
    const test::Bytes encryptedChanged = test::Encrypted(changed);
    // The change must show in the first block, or the equality of the rest would prove nothing.
    EXPECT_NE(test::Bytes(encrypted.begin(), encrypted.begin() + 128),
              test::Bytes(encryptedChanged.begin(), encryptedChanged.begin() + 128));
    EXPECT_EQ(test::Bytes(encrypted.begin() + 128, encrypted.end()),
              test::Bytes(encryptedChanged.begin() + 128, encryptedChanged.end()));

    // Each block starts afresh with the key: the second block alone encrypts the same.
    test::Bytes second(plain.begin() + 128, plain.begin() + 256);
    EncryptFwBlock(second.data(), second.size());
    EXPECT_EQ(second, test::Bytes(encrypted.begin() + 128, encrypted.begin() + 256));

    // The last block holds what remains (44 bytes) and is a block of its own.
    test::Bytes last(plain.begin() + 256, plain.end());
    EncryptFwBlock(last.data(), last.size());
    EXPECT_EQ(last, test::Bytes(encrypted.begin() + 256, encrypted.end()));

    test::Bytes back = encrypted;
    // One call undoes all 300 bytes, as blocks of 128, 128 and 44.
    DecryptFwBuffer(back.data(), back.size());
    EXPECT_EQ(back, plain);
}

}  // namespace
}  // namespace vantix
