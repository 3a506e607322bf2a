// bench_image: (a) the image CRC against the bit-by-bit form over 8 MiB;
// (b) LoadFirmware of an 8 MiB plain CPLD file (read, CRC, decrypt, failed
// check, the bytes restored in place, check) against a bare read of the same
// file: the largest image there is, since an MCU image fits its 4 MiB flash
// window.
// Both pairs are measured side by side, alternating, and reported as medians.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "image/image_crc.h"
#include "image/image_file.h"
#include "protocol/image_shown.h"
#include "support/image_builder.h"
#include "support/image_crc_reference.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// The sample images pass: any message means the benchmark measures a refusal.
class CFailOnMessage : public vantix::CNullOutput {
public:
    void ShowMessage(vantix::MessageKind, std::string_view text) override
    {
        std::fprintf(stderr, "bench_image: unexpected message: %.*s\n", static_cast<int>(text.size()), text.data());
        std::exit(1);
    }
};

double Milliseconds(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs a and b alternately `rounds` times and returns their median times.
std::pair<double, double> SideBySide(int rounds, const std::function<void()>& a, const std::function<void()>& b)
{
    std::vector<double> ta, tb;
    a();  // warm caches and the page cache
    b();
    for (int i = 0; i < rounds; ++i) {
        ta.push_back(Milliseconds(a));
        tb.push_back(Milliseconds(b));
    }
    return {Median(ta), Median(tb)};
}

}  // namespace

int main()
{
    constexpr size_t kSize = vantix::kMaxImageSize;

    // (a) CRC
    const vantix::test::Bytes data = vantix::test::PseudoRandomBytes(kSize, 42);
    uint32_t fast = 0, slow = 0;
    const auto [crcTable, crcBits] = SideBySide(
        7, [&] { fast = vantix::ImageCrc(data.data(), data.size()); },
        [&] { slow = vantix::test::ImageCrcBitByBit(data.data(), data.size()); });
    if (fast != slow) {
        std::fprintf(stderr, "bench_image: CRC mismatch %08X != %08X\n", fast, slow);
        return 1;
    }
    std::printf("image CRC over 8 MiB: table %.2f ms, bit by bit %.2f ms, speed-up %.1fx (target >= 20)\n", crcTable,
                crcBits, crcBits / crcTable);

    // (b) LoadFirmware against a bare read
    vantix::test::CTempDir dir;
    const std::string path =
        dir.Write("image.bin", vantix::test::CpldImage(kSize));
    CFailOnMessage output;
    bool passed = true;
    size_t bareBytes = 0;
    const auto [load, bare] = SideBySide(
        21,
        [&] {
            uint32_t size = 0;
            const vantix::SImageLoad loaded = vantix::LoadImageShown(path, 0xC1, vantix::g_fwKey, output, size);
            passed = passed && loaded.passed && !loaded.encrypted.value_or(true);
        },
        [&] {
            vantix::CImageFile file;
            uint64_t length = 0;
            std::vector<uint8_t> buffer;
            if (file.Open(path) && file.Length(length)) {
                buffer.resize(static_cast<size_t>(length));
                if (file.ReadFromStart(buffer.data(), buffer.size())) bareBytes = buffer.size();
            }
        });
    if (!passed || bareBytes != kSize) {
        std::fprintf(stderr, "bench_image: the load or the bare read failed\n");
        return 1;
    }
    std::printf("8 MiB plain CPLD file: LoadFirmware %.2f ms, bare read %.2f ms, ratio %.2f (target <= 4)\n", load,
                bare, load / bare);
    return 0;
}
