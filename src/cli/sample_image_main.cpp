// vantix-sample-image KIND FILE: writes a valid sample firmware image, for
// demonstrations and scripts.

#include <cstdio>
#include <cstring>
#include <string>

#include "image/sample_image.h"
#include "vantix_version.h"

namespace {

// The caller picks the stream: asked-for help goes to standard output, a usage error to standard
// error, where it cannot mix with piped output.
void PrintUsage(std::FILE* to)
{
    std::fprintf(to,
                 "usage: vantix-sample-image KIND FILE\n"
                 "\n"
                 "Writes a valid sample firmware image of KIND to FILE, for trying out vantix\n"
                 "and for scripts. Each kind is for its own target: the first target-port byte\n"
                 "(vantix -t) must be one of those shown.\n"
                 "\n"
                 "Kinds:\n"
                 "  mcu            A1 to AF  MCU application (vector table, region trailer)\n"
                 "  mcu-encrypted  A1 to AF  the same image in its encrypted file form\n"
                 "  cpld           C0 to CF  CPLD file\n"
                 "  edid           E0 to EF  EDID block of 128 bytes, for the EEPROM\n"
                 "  html           F0 to FF  HTML page bundle, for the flash\n"
                 "\n"
                 "Example: vantix-sample-image cpld cpld.bin && vantix check -t C1 cpld.bin\n"
                 "\n"
                 "Options:\n"
                 "  -h, --help     show this help\n"
                 "  -V, --version  show the version\n"
                 "\n"
                 "Exit status: 0 written, 1 the file could not be written, 2 usage error.\n");
}

}  // namespace

int main(int argc, char** argv)
{
    // Options count only as the sole argument; with a second one, the first is taken as a KIND.
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        PrintUsage(stdout);
        // Buffered text may fail only when flushed, so the flush decides whether the exit status
        // is 0 or 1.
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (argc == 2 && (!std::strcmp(argv[1], "--version") || !std::strcmp(argv[1], "-V"))) {
        std::printf("vantix-sample-image %s\n", VANTIX_VERSION);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (argc != 3) {
        PrintUsage(stderr);
        return 2;
    }
    // The image is made before the file is opened, so an unknown kind, which gives an empty image,
    // leaves an existing FILE untouched.
    const vantix::sample::Bytes image = vantix::sample::SampleImage(argv[1]);
    if (image.empty()) {
        std::fprintf(stderr, "vantix-sample-image: unknown kind '%s' (mcu, mcu-encrypted, cpld, edid, html)\n",
                     argv[1]);
        return 2;
    }
    // Binary mode keeps Windows from turning LF bytes of the image into CR LF.
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::perror(argv[2]);
        return 1;
    }
    const bool written = std::fwrite(image.data(), 1, image.size(), out) == image.size();
    // The close comes first in the condition so that it runs even after a short write. It also
    // flushes the last buffered bytes, so a full disk may show only here.
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "vantix-sample-image: cannot write '%s'\n", argv[2]);
        return 1;
    }
    return 0;
}
