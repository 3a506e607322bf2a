// vantix-sample-image KIND FILE: writes a valid sample firmware image, for
// demonstrations and scripts.

#include <cstdio>
#include <string>

#include "image/sample_image.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: vantix-sample-image KIND FILE\n"
                     "KIND: mcu (application image for A1), mcu-encrypted, cpld, edid, html\n");
        return 2;
    }
    const vantix::sample::Bytes image = vantix::sample::SampleImage(argv[1]);
    if (image.empty()) {
        std::fprintf(stderr, "vantix-sample-image: unknown kind '%s'\n", argv[1]);
        return 2;
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::perror(argv[2]);
        return 1;
    }
    const bool written = std::fwrite(image.data(), 1, image.size(), out) == image.size();
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "vantix-sample-image: cannot write '%s'\n", argv[2]);
        return 1;
    }
    return 0;
}
