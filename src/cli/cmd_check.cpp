// vantix check: load and check a firmware image exactly as an update would,
// without opening a port.

#include <cstdio>
#include <string>

#include "base/target_kind.h"
#include "cli/args.h"
#include "cli/cli_settings.h"
#include "cli/commands.h"
#include "cli/option_tables.h"
#include "cli/port_text.h"
#include "cli/stream_status.h"
#include "cli/terminal_output.h"
#include "image/image_crc.h"
#include "image/image_load.h"
#include "protocol/frame.h"
#include "protocol/image_shown.h"
#include "protocol/port_bytes.h"
#include "record/json_text.h"
#include "record/run_record.h"
#include "station/refusal_text.h"

namespace vantix::cli {

using namespace station;

namespace {

// The text is a printf format whose one %s takes the name of the key's variable, so a literal
// percent sign in it would have to be doubled.
void PrintCheckUsage(std::FILE* to)
{
    std::fprintf(to,
                 "usage: vantix check [-t HEX] [--admin] [--key HEX16] [--json] FILE\n"
                 "\n"
                 "Loads FILE and checks it against the target that the target-port bytes name,\n"
                 "as an update run would before it sends anything. The log goes to standard\n"
                 "output; refusals to standard error as 'error: TEXT', warnings as\n"
                 "'warning: TEXT'.\n"
                 "\n"
                 "FILE is a raw binary image, or Intel HEX (.hex .ihx .ihex) or S-records (.s19\n"
                 ".s28 .s37 .srec .mot .s), converted first to the flat image that is sent: from\n"
                 "the lowest address to the highest, gaps filled with 0xFF. A file of any other\n"
                 "name is taken as HEX or S-records only when it parses as such in whole.\n"
                 "\n"
                 "Options:\n"
                 "  -t, --target HEX  target-port bytes in hexadecimal (default A1). The first\n"
                 "                byte names the target: A0 an MCU boot loader image, A1..AF\n"
                 "                an MCU application, Cx a CPLD, Ex an EEPROM (EDID block),\n"
                 "                Fx a flash (HTML bundle). --port is another name for it.\n"
                 "  --admin       admin mode: the boot loader image (A0) may be named\n"
                 "  --key HEX16   the firmware key, 16 hexadecimal digits (default from\n"
                 "                %s, else the built-in key); it must match the\n"
                 "                boot loader's. An encrypted image that the key does not\n"
                 "                decrypt is refused; a plain image passes with any key,\n"
                 "                and a wrong one shows only on the device\n"
                 "  --json        print one JSON object instead of the log: the target's kind,\n"
                 "                the image's form, size, CRC and start address, and the\n"
                 "                verdict (passes, unchecked or refused) with its reason\n"
                 "                (docs/check-result.schema.json)\n"
                 "  -h, --help    show this help\n"
                 "\n"
                 "Only MCU (Ax), CPLD (Cx) and EEPROM (Ex) targets have checks of their\n"
                 "content. For any other target the file is read and taken whatever it holds,\n"
                 "as an update would take it: the verdict is 'unchecked', and a note on\n"
                 "standard error says so.\n"
                 "\n"
                 "Exit status: 0 the image passes (or is unchecked), 2 usage error, 3 the\n"
                 "target bytes or the image are refused, 5 the image passes but the output\n"
                 "could not be written in full.\n",
                 EnvironmentOf("key"));
}

int UsageError(const std::string& message) { return UsageErrorLine("vantix check", message); }

// Keeps what a check said for --json: its first error and warning, and the
// note that follows a refusal; the log is not wanted there.
class CVerdictOutput : public CNullOutput {
public:
    // Stands in for the terminal while the image is loaded, so that messages do not land on
    // standard output beside the JSON. They are sorted by kind into three strings.
    void ShowMessage(MessageKind kind, std::string_view text) override
    {
        std::string& kept = kind == MessageKind::Error ? error : kind == MessageKind::Warning ? warning : info;
        // Empty means nothing kept yet: a later message of the same kind does not replace the
        // first, so a refusal is explained by its first error.
        if (kept.empty()) kept = text;
    }

    std::string error, warning, info;
};

// The kind of target the first target-port byte names.
const char* TargetKindText(uint8_t portByte)
{
    // Asked first, because A0 has the high nibble of an MCU and would otherwise come out as plain
    // mcu.
    if (IsBootLoaderImage(portByte)) return "mcu-boot-loader";
    switch (TargetKindOf(portByte)) {
    case TargetKind::Mcu: return "mcu";
    case TargetKind::Cpld: return "cpld";
    case TargetKind::Eeprom: return "edid";
    case TargetKind::Flash: return "html";
    default: return "other";
    }
}

// Builds one object in which every key appears whatever happens, null where there is nothing to
// tell: the target bytes are parsed first, then the image is loaded, then the verdict is drawn
// from both. The caller has made sure of exactly one positional argument.
int CheckAsJson(const CArgs& args, const SSettings& settings)
{
    CVerdictOutput output;
    const bool adminMode = args.Has("admin");
    const std::string portText = args.Value("target").value_or("A1");
    const std::string& path = args.Positionals().front();

    record::CJsonObject json;
    json.Add("program", "vantix").Add("version", record::ProgramVersion());
    json.Add("image", path).Add("target", portText);
    uint8_t portBytes[kMaxLinkBytes] = {};
    // Zero from ParsePortBytes means a refusal. The callback's text is kept in output, but the
    // reason given further down is worded anew so that it quotes the bytes as typed.
    const bool targetTaken =
        ParsePortBytes(portText, adminMode, [&](const char* text) { output.ShowMessage(MessageKind::Error, text); },
                       portBytes) != 0;
    uint32_t size = 0;
    SImageLoad load;
    // With refused target bytes the file is not loaded at all, and load keeps its defaults, which
    // have to read as not passed and without data.
    if (targetTaken) load = LoadImageShown(path, portBytes[0], settings.fwKey, output, size);
    const bool passed = load.passed;
    if (targetTaken) json.Add("kind", TargetKindText(portBytes[0]));
    else json.AddNull("kind");
    // Depends on the data and not on passed, so an image refused with its bytes kept still has its
    // form, size and CRC reported.
    const bool loaded = !load.data.empty();
    if (loaded) {
        json.Add("form", load.encrypted.value_or(false) ? "encrypted" : "plain");
        json.Add("file_format", load.format == ImageFileFormat::IntelHex ? "intel-hex"
                                : load.format == ImageFileFormat::SRecord ? "s-record"
                                                                          : "raw");
        json.Add("size", uint64_t{size});
        char text[16];
        // Eight digits and the terminator take 9 of the 16 bytes; the cast gives %X the unsigned
        // int it expects.
        std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(ImageCrc(load.data.data(), load.data.size())));
        json.Add("crc", text);
    } else {
        json.AddNull("form").AddNull("file_format").AddNull("size").AddNull("crc");
    }
    // Given for an MCU image that passed, the boot loader's included, since A0 is of the same
    // kind; all others get null.
    if (passed && TargetKindOf(portBytes[0]) == TargetKind::Mcu) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(load.startAddr.value_or(0)));
        json.Add("start_address", text);
    } else {
        json.AddNull("start_address");
    }
    // A target whose files are not checked takes anything: that is no pass of a check.
    const bool checked = targetTaken && ImageContentChecked(portBytes[0]);
    // A refusal outranks 'unchecked': for a flash target such as F1 a failed load is refused and a
    // good one unchecked, while an accepted A1 image passes.
    json.Add("verdict", !passed ? "refused" : checked ? "passes" : "unchecked");
    // The reason as the log box gives it; the note says in plain words what was checked.
    std::string reason, note;
    if (passed && !checked) {
        note = UncheckedImageText(portBytes[0]);
    } else if (!targetTaken) {
        reason = "target bytes '" + portText + "' refused (1 to " + std::to_string(kMaxLinkBytes) +
                 " hexadecimal bytes; A0 only with --admin)";
    } else if (!passed) {
        reason = output.error;
        note = ImageRefusalNote(load.fileFailure, portBytes[0]);
    }
    for (const auto& [key, text] : {std::pair{"reason", reason}, std::pair{"note", note}}) {
        if (text.empty()) json.AddNull(key);
        else json.Add(key, text);
    }
    if (output.warning.empty()) json.AddNull("warning");
    else json.Add("warning", output.warning);

    const std::string line = json.Text() + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    // The verdict only proposes the exit status; it goes through FinishOutput because output that
    // could not be written in full has a status of its own.
    return FinishOutput("vantix check", passed ? kExitOk : kExitRefused);
}

}  // namespace

// Settles the command line in a fixed order: unknown options, other errors, help, the number of
// files, then the settings. Help is answered before the files are counted, so --help works alone,
// and the settings are loaded before the two forms of output part, so both check with the same
// key.
int RunCheck(int argc, char** argv)
{
    CArgs args(argc, argv, CheckOptions());
    if (args.UnknownOption()) return UnknownNameError("vantix check", args.Error());
    if (!args.Error().empty()) return UsageError(args.Error());
    if (args.Has("help")) {
        PrintCheckUsage(stdout);
        return FinishOutput("vantix check", kExitOk);
    }
    if (args.Positionals().size() != 1)
        return UsageError(args.Positionals().empty() ? "no image FILE given" : "only one image FILE may be given");

    SSettings settings;
    if (std::optional<SSettingsError> error = LoadSettings(args, settings)) {
        // A malformed option is answered with a pointer to the help, a malformed variable with the
        // bare message; both end with the usage status.
        if (!error->fromEnvironment) return UsageError(error->message);
        std::fprintf(stderr, "vantix check: %s\n", error->message.c_str());
        return kExitUsage;
    }

    // Leaves before the terminal output is made, so no log line can mix with the object on
    // standard output.
    if (args.Has("json")) return CheckAsJson(args, settings);

    CTerminalOutput output(stdout, stderr, {});
    uint8_t portBytes[kMaxLinkBytes] = {};
    // Zero bytes parsed means a refused target, which ends the run before the file is opened.
    if (ParsePortOption("vantix check", args.Value("target").value_or("A1"), args.Has("admin"), output, portBytes) == 0)
        return FinishOutput("vantix check", kExitRefused, output.LogLoss(), output.MessageLoss());
    uint32_t size = 0;
    // Only the first target byte takes part in the check; the others are parsed, and can be
    // refused, but go no further.
    const SImageLoad load = LoadImageShown(args.Positionals().front(), portBytes[0], settings.fwKey, output, size);
    const bool passed = load.passed;
    std::string note;
    // One note at most: why the image was refused, or that its content was not checked. A checked
    // pass adds none.
    if (!passed) note = ImageRefusalNote(load.fileFailure, portBytes[0]);
    else if (!ImageContentChecked(portBytes[0])) note = UncheckedImageText(portBytes[0]);
    if (!note.empty()) output.ShowMessage(MessageKind::Info, note);
    // Has to come before the losses are read, so that text still held back counts too.
    output.Flush();
    return FinishOutput("vantix check", passed ? kExitOk : kExitRefused, output.LogLoss(), output.MessageLoss());
}

}  // namespace vantix::cli
