// vantix sim: the simulated boot loader on a pseudo-terminal or a serial
// device, for trying the updater without hardware and for scripted tests.

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "base/whole_number.h"
#include "cli/args.h"
#include "cli/cli_settings.h"
#include "cli/commands.h"
#include "cli/option_tables.h"
#include "cli/sim_serve.h"
#include "cli/stream_status.h"
#include "image/image_checks.h"

namespace vantix::cli {

namespace {

// The printf result: negative when the text could not be written.
int PrintSimUsage(std::FILE* to)
{
    return std::fprintf(to,
                        "usage: vantix sim [--device PATH] [--key HEX16] [--preamble HEX8]\n"
                        "                  [--fault FAULT]... [--baud-timing N] [--latency MS]\n"
                        "                  [--frame-gap MS] [--out FILE] [--transcript FILE]\n"
                        "                  [--board FAULTS]... [--board-swap MS] [--link PATH]\n"
                        "                  [--flash FILE@OFFSET]... [--flash-out FILE]\n"
                        "                  [--check-vectors] [--once]\n"
                        "\n"
                        "Plays the boot loader of a device: links, erases, takes data packets and\n"
                        "ends on the stop packet, as the updater expects. Prints the device path to\n"
                        "open as the serial port on standard output, serves until Ctrl-C, SIGTERM or\n"
                        "SIGHUP, and ends with a one-line summary on standard error.\n"
                        "\n"
                        "Options:\n"
                        "  --device PATH      serve this serial device instead of a new pseudo-terminal\n"
                        "  --key HEX16        the firmware key, 16 hexadecimal digits (default from\n"
                        "                     %s, else the built-in key)\n"
                        "  --preamble HEX8    the link preamble, 8 hexadecimal digits (default from\n"
                        "                     %s, else the built-in preamble)\n"
                        "  --fault FAULT      a fault, or several separated by commas; repeatable.\n"
                        "                     K:ACTION acts on the K-th frame received (from 1, resends\n"
                        "                     included), K+:ACTION on it and every later one. ACTION:\n"
                        "                     code=C (answer code C, 0..15, frame ignored), byte=HH\n"
                        "                     (answer this byte, ignored), silent (no answer, ignored),\n"
                        "                     twice (answered twice), noise=N (N damaged bytes,\n"
                        "                     ignored), noise (damaged bytes every millisecond from\n"
                        "                     then on), delay=MS (answered late; nothing read\n"
                        "                     meanwhile), late=MS (answered late on its own schedule;\n"
                        "                     later frames read and answered meanwhile), vanish (the\n"
                        "                     line goes away)\n"
                        "  --board FAULTS     play a line of boards, as on a production station: each\n"
                        "                     --board is the next board, with its own faults (as for\n"
                        "                     --fault, counted from the board's first frame; - for\n"
                        "                     none). A board leaves the line once the stop packet has\n"
                        "                     ended its update and every late answer is out, or when\n"
                        "                     the host links again after its run had gone on past\n"
                        "                     the link (a failed board is pulled; one that failed\n"
                        "                     its link stays); the line is then silent until the\n"
                        "                     next board comes, and for good after the last\n"
                        "  --board-swap MS    the time between one board leaving and the next coming\n"
                        "                     (default 1000: a station takes a board for gone once it\n"
                        "                     has not answered for about a second)\n"
                        "  --baud-timing N    answer after the wire time of the frame and the answer at\n"
                        "                     N baud (11 bits a byte), as a real line would\n"
                        "  --latency MS       hold answers back as a USB serial adapter's latency timer\n"
                        "                     of MS milliseconds (1..255) does: a byte is passed on\n"
                        "                     only when the timer next expires, the timer running\n"
                        "                     freely with that period; after the wire time of\n"
                        "                     --baud-timing when both are given\n"
                        "  --frame-gap MS     give up a frame that stops for this long (default 50)\n"
                        "  --check-vectors    refuse an MCU image whose first data packet, decrypted\n"
                        "                     with the key, does not begin with a Cortex-M vector\n"
                        "                     table: code 10 (mcu code), nothing stored. Such an image\n"
                        "                     is what a host with another firmware key sends. Off,\n"
                        "                     as most boot loaders, the device stores whatever the\n"
                        "                     key makes of an image and answers success\n"
                        "  --out FILE         write the image of each finished session here, as the\n"
                        "                     device keeps it (decrypted; flash bundles as sent)\n"
                        "  --transcript FILE  write every frame received here, one line each in hex\n"
                        "  --flash FILE@OFFSET\n"
                        "                     the MCU's 4 MiB flash window holds FILE at OFFSET (hex\n"
                        "                     with 0x, or decimal) when a board comes, as a boot loader\n"
                        "                     or an earlier application; repeatable. An MCU erase sets\n"
                        "                     its range to FF and the data lands from its start on\n"
                        "  --flash-out FILE   write the MCU flash window here after each finished\n"
                        "                     session, from offset 0 to the last byte held (FF where\n"
                        "                     erased or never written)\n"
                        "  --link PATH        while serving, PATH is a link to the device: made when\n"
                        "                     serving begins (an existing PATH is an error) and taken\n"
                        "                     away when it ends, as a port that is plugged in and\n"
                        "                     pulled (with --once: one update, then gone)\n"
                        "  --once             end after the first stop packet, once it and every late\n"
                        "                     answer have been answered\n"
                        "  -h, --help         show this help\n"
                        "\n"
                        "Exit status: 0 when served to the end, 1 when the line could not be served\n"
                        "or a file not written, 2 for a usage error, 5 when served to the end but the\n"
                        "output could not be written in full.\n",
                        EnvironmentOf("key"), EnvironmentOf("preamble"));
}

int UsageError(const std::string& message) { return UsageErrorLine("vantix sim", message); }

// An option's whole number within [low, high], into `value`.
bool TakeNumber(const std::string& text, uint32_t low, uint32_t high, uint32_t& value)
{
    const std::optional<uint32_t> number = ParseWholeNumber<uint32_t>(text, low, high);
    if (number) value = *number;
    return number.has_value();
}

// FILE@OFFSET: the file's bytes, to be held in the flash window from OFFSET.
std::optional<SSimHeld> ReadHeldFlash(const std::string& text, std::string* error)
{
    const size_t at = text.rfind('@');
    if (at == std::string::npos || at == 0) {
        *error = "give FILE@OFFSET";
        return std::nullopt;
    }
    const std::string path = text.substr(0, at);
    const std::optional<uint32_t> offset =
        ParseWholeNumber<uint32_t>(text.substr(at + 1), 0, kFlashWindowSize - 1, NumberForm::DecimalOrHex);
    if (!offset) {
        *error = "the offset must lie within the 4 MiB flash window (0 to 0x3FFFFF)";
        return std::nullopt;
    }
    SSimHeld held;
    held.offset = *offset;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return std::nullopt;
    }
    held.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        *error = "cannot read " + path;
        return std::nullopt;
    }
    if (held.bytes.size() > kFlashWindowSize - held.offset) {
        *error = "the file does not fit the flash window from that offset";
        return std::nullopt;
    }
    return held;
}

}  // namespace

int RunSim(int argc, char** argv)
{
    const CArgs args(argc, argv, SimOptions());
    if (args.UnknownOption()) return UnknownNameError("vantix sim", args.Error());
    if (!args.Error().empty()) return UsageError(args.Error());
    if (args.Has("help")) {
        // The text is longer than the stream's buffer: a write that fails
        // inside the print leaves no reason for the flush to find, so it is
        // taken here.
        const SStreamLoss loss = PrintSimUsage(stdout) < 0 ? SStreamLoss{true, errno} : SStreamLoss{};
        return FinishOutput("vantix sim", kExitOk, loss);
    }
    if (!args.Positionals().empty()) return UsageError("unexpected argument '" + args.Positionals().front() + "'");

    SSettings settings;
    if (std::optional<SSettingsError> error = LoadSettings(args, settings)) {
        if (!error->fromEnvironment) return UsageError(error->message);
        std::fprintf(stderr, "vantix sim: %s\n", error->message.c_str());
        return kExitUsage;
    }

    SSimCommand command;
    command.options.key = settings.fwKey;
    command.options.preamble = settings.linkPreamble;
    for (const std::string& list : args.Values("fault")) {
        std::string error;
        const auto faults = ParseSimFaultList(list, &error);
        if (!faults) return UsageError(error);
        command.options.faults.insert(command.options.faults.end(), faults->begin(), faults->end());
    }
    for (const std::string& list : args.Values("board")) {
        std::string error;
        const auto faults = ParseSimFaultList(list, &error);
        if (!faults) return UsageError("--board " + list + ": " + error);
        command.options.boards.push_back(*faults);
    }
    if (!command.options.boards.empty() && !command.options.faults.empty())
        return UsageError("--fault and --board exclude each other: give each board its faults");
    if (std::optional<std::string> swap = args.Value("board-swap")) {
        if (command.options.boards.empty()) return UsageError("--board-swap needs a line of boards (--board)");
        if (!TakeNumber(*swap, 0, 600000, command.options.boardSwapMs))
            return UsageError("--board-swap must be 0 to 600000 ms");
    }
    if (std::optional<std::string> baud = args.Value("baud-timing")) {
        if (!TakeNumber(*baud, 0, 100000000, command.options.baudTiming))
            return UsageError("--baud-timing must be a number of bits per second");
    }
    if (std::optional<std::string> latency = args.Value("latency")) {
        if (!TakeNumber(*latency, 1, 255, command.options.latencyTimerMs))
            return UsageError("--latency must be 1 to 255 ms, as an adapter's latency timer");
    }
    if (std::optional<std::string> gap = args.Value("frame-gap")) {
        uint32_t ms = 0;
        if (!TakeNumber(*gap, 1, 60000, ms)) return UsageError("--frame-gap must be 1 to 60000 ms");
        command.options.frameGapMs = static_cast<int>(ms);
    }
    for (const std::string& held : args.Values("flash")) {
        std::string error;
        std::optional<SSimHeld> bytes = ReadHeldFlash(held, &error);
        if (!bytes) return UsageError("--flash " + held + ": " + error);
        command.options.flashHeld.push_back(std::move(*bytes));
    }
    command.options.checkVectorTable = args.Has("check-vectors");
    command.options.outPath = args.Value("out").value_or("");
    command.options.flashOutPath = args.Value("flash-out").value_or("");
    command.options.transcriptPath = args.Value("transcript").value_or("");
    for (const char* name : {"device", "out", "transcript", "link", "flash-out"})
        if (args.Has(name) && args.Value(name)->empty()) return UsageError(std::string("--") + name + " needs a path");
    command.devicePath = args.Value("device").value_or("");
    command.once = args.Has("once");
    command.linkPath = args.Value("link").value_or("");
    return FinishOutput("vantix sim", ServeSim(command));
}

}  // namespace vantix::cli
