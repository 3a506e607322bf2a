/*
 * Puts the fuzz targets' images on disk, since the code under test loads by path; the fixed set is
 * written once, on first use, and shared by later inputs.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "support/image_builder.h"

namespace vantix::fuzz {

std::string ScratchPath(const std::string& name)
{
    // The process id keeps fuzz processes running side by side from overwriting each other's
    // files.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vantix-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // Buffered bytes may fail to be written only at fclose, so its result counts too.
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) std::abort();
}

const std::vector<STarget>& Targets()
{
    static const std::vector<STarget> targets = [] {
        const Bytes mcu = test::McuImage({.length = 300 + 4 * 30, .endOffset = 0x8000, .fillerAfter = 0});
        // Order matters: fuzz_exchange takes its first input byte modulo the list size, so 6 picks
        // index 2, F1.
        std::vector<STarget> list = {
            {"A1", mcu, true, ""},
            {"C0 A1", test::CpldImage(260), true, ""},
            {"F1", test::PseudoRandomBytes(129, 5), false, ""},
            {"A2", test::Encrypted(mcu), false, ""},
        };
        for (size_t i = 0; i < list.size(); ++i) {
            list[i].path = ScratchPath("image" + std::to_string(i) + ".bin");
            WriteFile(list[i].path, list[i].image.data(), list[i].image.size());
        }
        return list;
    }();
    return targets;
}

}  // namespace vantix::fuzz
