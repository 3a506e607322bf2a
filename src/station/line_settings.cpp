#include "station/line_settings.h"

#include "base/bauds.h"
#include "base/format_text.h"
#include "base/hex.h"
#include "base/whole_number.h"
#include "record/json_text.h"
#include "station/file_paths.h"

namespace vantix::station {

namespace {

// Reads a whole number from `low` to `high` into `into`; "" when taken,
// else `refusal`.
template <typename T>
std::string TakeNumber(std::string_view value, uint64_t low, uint64_t high, T& into, std::string refusal)
{
    const std::optional<uint64_t> number = ParseWholeNumber(value, low, high);
    if (!number) return refusal;
    into = static_cast<T>(*number);
    return "";
}

constexpr const char* kSecondsRefusal = "must be a whole number of seconds from 0 to 86400";

// Bytes written as 2 * N hexadecimal digits, as the key and the preamble are.
template <size_t N>
std::string TakeHex(std::string_view value, std::array<uint8_t, N>& into)
{
    if (ParseHexBytes(value, into.data(), N)) return "";
    return "must be " + std::to_string(N * 2) + " hexadecimal digits";
}

template <size_t N>
std::string HexText(const std::array<uint8_t, N>& bytes)
{
    std::string text;
    for (uint8_t byte : bytes) text.append({HexDigit(byte >> 4), HexDigit(byte)});
    return text;
}

std::vector<std::string> Words(std::string_view text)
{
    std::vector<std::string> words;
    size_t at = 0;
    while ((at = text.find_first_not_of(" \t", at)) != std::string_view::npos) {
        const size_t end = text.find_first_of(" \t", at);
        words.emplace_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        at = end;
    }
    return words;
}

// The row of the ways a station sees a board come and go, its names read and
// written in one place each.
std::optional<BoardPresence> PresenceOf(std::string_view name) { return ParseBoardPresence(name); }
std::string PresenceText(BoardPresence presence) { return BoardPresenceName(presence); }

const SLineSetting kSettings[] = {
    {.key = "image",
     .take = [](std::string_view v, SLineSetup& s, std::string_view folder) -> std::string {
         if (v.empty()) return "names no file";
         s.image = JoinPath(folder, v);
         return "";
     },
     .text = [](const SLineSetup& s) { return s.image; }},
    {.key = "crc",
     .option = "crc",
     .take = [](std::string_view v, SLineSetup& s, std::string_view) -> std::string {
         uint8_t bytes[4];
         if (!ParseHexBytes(v, bytes, sizeof bytes))
             return "must be the image CRC as the log shows it: 8 hexadecimal digits";
         s.crc = uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
         return "";
     },
     .text = [](const SLineSetup& s) { return s.crc ? FormatText("%08X", static_cast<unsigned>(*s.crc)) : ""; }},
    // The run checks the target bytes, and a refused one is an attempt of its
    // own (a record, exit status 3); a station file checks them as it is read.
    {.key = "target",
     .option = "target",
     .shortOption = 't',
     .take = [](std::string_view v, SLineSetup& s, std::string_view) -> std::string {
         s.target = std::string(v);
         return "";
     },
     .text = [](const SLineSetup& s) { return s.target; }},
    {.key = "baud",
     .option = "baud",
     .shortOption = 'b',
     .environment = "VANTIX_BAUD",
     .take = [](std::string_view v, SLineSetup& s, std::string_view) -> std::string {
         const std::optional<uint32_t> baud = ParseWholeNumber<uint32_t>(v, 1, INT32_MAX);
         if (!baud || !IsBaudRate(static_cast<int32_t>(*baud))) return "must be one of " + BaudRatesText();
         s.baud = static_cast<int32_t>(*baud);
         return "";
     },
     .text = [](const SLineSetup& s) { return std::to_string(s.baud); }},
    {.key = "ports",
     .take = [](std::string_view v, SLineSetup& s, std::string_view) -> std::string {
         s.ports = Words(v);
         if (s.ports.empty()) return "names no port";
         for (size_t i = 0; i < s.ports.size(); ++i)
             for (size_t j = 0; j < i; ++j)
                 if (s.ports[i] == s.ports[j]) return "names " + record::VisibleText(s.ports[i]) + " twice";
         return "";
     },
     .text = [](const SLineSetup& s) {
         std::string text;
         for (const std::string& port : s.ports) text.append(text.empty() ? "" : " ").append(port);
         return text;
     }},
    // A match is a watch for the ports that match.
    {.key = "match",
     .option = "match",
     .take = [](std::string_view v, SLineSetup& s, std::string_view) -> std::string {
         std::string why;
         std::optional<SPortMatch> match = ParsePortMatch(v, &why);
         if (!match) return why;
         s.match = std::move(match);
         s.watch = true;
         return "";
     },
     .text = [](const SLineSetup& s) { return s.match ? PortMatchText(*s.match) : ""; }},
    {.key = "reset",
     .option = "reset",
     .take = [](std::string_view v, SLineSetup& s, std::string_view) -> std::string {
         std::string why;
         std::optional<SResetSequence> reset = ParseResetSequence(v, &why);
         if (!reset) return why;
         s.reset = std::move(*reset);
         return "";
     },
     .text = [](const SLineSetup& s) { return ResetSequenceText(s.reset); },
     .ownSentence = true},
    {.key = "link-timeout",
     .option = "link-timeout",
     .take = [](std::string_view v, SLineSetup& s, std::string_view) {
         long seconds = 0;
         std::string why = TakeNumber(v, 0, 86400, seconds, kSecondsRefusal);
         if (why.empty()) s.linkTimeoutS = seconds;
         return why;
     },
     .text = [](const SLineSetup& s) { return std::to_string(s.LinkTimeoutS()); }},
    {.key = "erase-timeout",
     .option = "erase-timeout",
     .take = [](std::string_view v, SLineSetup& s, std::string_view) {
         return TakeNumber(v, 0, 86400, s.eraseTimeoutS, kSecondsRefusal);
     },
     .text = [](const SLineSetup& s) { return std::to_string(s.eraseTimeoutS); }},
    {.key = "presence",
     .option = "presence",
     .take = [](std::string_view v, SLineSetup& s, std::string_view) -> std::string {
         const std::optional<BoardPresence> presence = PresenceOf(v);
         if (!presence) return "takes link, port, dsr, cts, dcd, ri or operator";
         s.presence = *presence;
         return "";
     },
     .text = [](const SLineSetup& s) { return PresenceText(s.presence); }},
    {.key = "boards",
     .take = [](std::string_view v, SLineSetup& s, std::string_view) {
         return TakeNumber(v, 0, 1000000, s.boards, "must be a number of boards from 0 (until stopped) to 1000000");
     },
     .text = [](const SLineSetup& s) { return std::to_string(s.boards); }},
    {.key = "stop-after-failures",
     .option = "stop-after-failures",
     .take = [](std::string_view v, SLineSetup& s, std::string_view) {
         return TakeNumber(v, 0, 1000000, s.stopAfterFailures,
                           "must be a number of failed boards in a row from 0 (never) to 1000000");
     },
     .text = [](const SLineSetup& s) { return std::to_string(s.stopAfterFailures); }},
    {.key = "serials",
     .option = "serials",
     .take = [](std::string_view v, SLineSetup& s, std::string_view) -> std::string {
         if (v != "none" && v != "ask") return "takes none or ask";
         s.askSerials = v == "ask";
         return "";
     },
     .text = [](const SLineSetup& s) { return std::string(s.askSerials ? "ask" : "none"); }},
    {.key = "report",
     .option = "report",
     .take = [](std::string_view v, SLineSetup& s, std::string_view folder) -> std::string {
         if (v.empty()) return "needs a file, or - for standard output";
         s.report = v == "-" ? std::string("-") : JoinPath(folder, v);
         return "";
     },
     .text = [](const SLineSetup& s) { return s.report.value_or(""); }},
    {.key = "log-dir",
     .option = "log-dir",
     .take = [](std::string_view v, SLineSetup& s, std::string_view folder) -> std::string {
         if (v.empty()) return "needs a folder";
         s.logDir = JoinPath(folder, v);
         return "";
     },
     .text = [](const SLineSetup& s) { return s.logDir; }},
    {.key = "station-id",
     .option = "station-id",
     .take = [](std::string_view v, SLineSetup& s, std::string_view) -> std::string {
         if (v.empty()) return "needs a name";
         s.stationId = std::string(v);
         return "";
     },
     .text = [](const SLineSetup& s) { return s.stationId; }},
    {.key = "key",
     .option = "key",
     .environment = "VANTIX_FW_KEY",
     .take = [](std::string_view v, SLineSetup& s, std::string_view) { return TakeHex(v, s.settings.fwKey); },
     .text = [](const SLineSetup& s) { return HexText(s.settings.fwKey); }},
    {.key = "preamble",
     .option = "preamble",
     .environment = "VANTIX_LINK_PREAMBLE",
     .take = [](std::string_view v, SLineSetup& s, std::string_view) { return TakeHex(v, s.settings.linkPreamble); },
     .text = [](const SLineSetup& s) { return HexText(s.settings.linkPreamble); }},
};

}  // namespace

std::span<const SLineSetting> LineSettings() { return kSettings; }

const SLineSetting* SettingOfKey(std::string_view key)
{
    for (const SLineSetting& setting : kSettings)
        if (key == setting.key) return &setting;
    return nullptr;
}

const SLineSetting* SettingOfOption(std::string_view option)
{
    for (const SLineSetting& setting : kSettings)
        if (setting.option && option == setting.option) return &setting;
    return nullptr;
}

std::string SettingRefusal(const SLineSetting& setting, SettingSource source, std::string_view why)
{
    std::string text;
    switch (source) {
    case SettingSource::StationFile: return std::string(setting.key).append(": ").append(why);
    case SettingSource::Option: text = std::string("--").append(setting.option ? setting.option : setting.key); break;
    case SettingSource::Environment: text = setting.environment ? setting.environment : setting.key; break;
    }
    return text.append(setting.ownSentence ? ": " : " ").append(why);
}

}  // namespace vantix::station
