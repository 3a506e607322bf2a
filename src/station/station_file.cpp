#include "station/station_file.h"

#include <algorithm>
#include <functional>
#include <map>

#include "base/bauds.h"
#include "base/format_text.h"
#include "base/hex.h"
#include "base/whole_number.h"
#include "image/image_file.h"
#include "protocol/port_bytes.h"
#include "record/json_text.h"
#include "station/file_paths.h"

namespace vantix::station {

namespace {

// Larger than any set-up a person writes; a bigger file is not one.
constexpr uint64_t kMaxStationFileSize = 1024 * 1024;

std::string_view Trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The line at the start of `text`, without its end, which is taken off
// `text` with it: LF, CR LF, or CR alone, as old Mac editors end lines.
std::string_view NextLine(std::string_view& text)
{
    const size_t end = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, end);
    if (end == std::string_view::npos) text = {};
    else text.remove_prefix(end + (text.substr(end, 2) == "\r\n" ? 2 : 1));
    return line;
}

// A whole number from `low` to `high`, nothing else.
std::optional<long> WholeNumber(std::string_view text, long low, long high)
{
    const std::optional<uint64_t> value =
        ParseWholeNumber(text, static_cast<uint64_t>(low), static_cast<uint64_t>(high));
    if (!value) return std::nullopt;
    return static_cast<long>(*value);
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

// Takes one key's value into the file's set-up; "" when it is good, else
// what is wrong with it.
using KeyReader = std::function<std::string(std::string_view value, SStationFile& file, const std::string& folder)>;

std::string HexValue(std::string_view value, uint8_t* out, size_t count)
{
    if (ParseHexBytes(value, out, count)) return "";
    return "must be " + std::to_string(count * 2) + " hexadecimal digits";
}

struct SKey {
    std::string_view name;
    KeyReader read;
};

// In the order the documentation gives them.
const std::vector<SKey>& Keys()
{
    static const std::vector<SKey> keys = {
        {"image",
         [](std::string_view v, SStationFile& f, const std::string& folder) {
             if (v.empty()) return std::string("names no file");
             f.image = JoinPath(folder, v);
             return std::string();
         }},
        {"crc",
         [](std::string_view v, SStationFile& f, const std::string&) {
             uint8_t bytes[4];
             if (!ParseHexBytes(v, bytes, sizeof bytes))
                 return std::string("must be the image CRC as the log shows it: 8 hexadecimal digits");
             f.crc = uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
             return std::string();
         }},
        {"target",
         [](std::string_view v, SStationFile& f, const std::string&) {
             std::string refusal;
             uint8_t bytes[kMaxLinkBytes];
             // The boot loader's own image (A0) is never a line's job.
             if (ParsePortBytes(v, false, [&](const char* why) { refusal = why; }, bytes) == 0) {
                 if (ParsePortBytes(v, true, [](const char*) {}, bytes) != 0)
                     return refusal + " A0 names the MCU boot loader's own image, which is no line's job";
                 return "takes target-port bytes in hexadecimal (A1, or up to ten bytes)" +
                        (refusal.empty() ? std::string() : ": " + refusal);
             }
             f.target = std::string(v);
             return std::string();
         }},
        {"baud",
         [](std::string_view v, SStationFile& f, const std::string&) {
             const std::optional<long> baud = WholeNumber(v, 1, INT32_MAX);
             if (!baud || !IsBaudRate(static_cast<int32_t>(*baud))) return "must be one of " + BaudRatesText();
             f.baud = static_cast<int32_t>(*baud);
             return std::string();
         }},
        {"ports",
         [](std::string_view v, SStationFile& f, const std::string&) {
             f.ports = Words(v);
             if (f.ports.empty()) return std::string("names no port");
             for (size_t i = 0; i < f.ports.size(); ++i)
                 for (size_t j = 0; j < i; ++j)
                     if (f.ports[i] == f.ports[j]) return "names " + record::VisibleText(f.ports[i]) + " twice";
             return std::string();
         }},
        {"match",
         [](std::string_view v, SStationFile& f, const std::string&) {
             std::string why;
             f.match = ParsePortMatch(v, &why);
             return f.match ? std::string() : std::string("takes VID:PID or VID:PID:SERIAL, as 'vantix ports' shows them");
         }},
        {"reset",
         [](std::string_view v, SStationFile& f, const std::string&) {
             std::string why;
             f.reset = ParseResetSequence(v, &why);
             return f.reset ? std::string() : why;
         }},
        {"link-timeout",
         [](std::string_view v, SStationFile& f, const std::string&) {
             f.linkTimeoutS = WholeNumber(v, 0, 86400);
             return f.linkTimeoutS ? std::string() : std::string("must be a whole number of seconds from 0 to 86400");
         }},
        {"erase-timeout",
         [](std::string_view v, SStationFile& f, const std::string&) {
             f.eraseTimeoutS = WholeNumber(v, 0, 86400);
             return f.eraseTimeoutS ? std::string() : std::string("must be a whole number of seconds from 0 to 86400");
         }},
        {"presence",
         [](std::string_view v, SStationFile& f, const std::string&) {
             f.presence = ParseBoardPresence(v);
             return f.presence ? std::string() : std::string("takes link, port, dsr, cts, dcd, ri or operator");
         }},
        {"boards",
         [](std::string_view v, SStationFile& f, const std::string&) {
             const std::optional<long> n = WholeNumber(v, 0, 1000000);
             if (!n) return std::string("must be a number of boards from 0 (until stopped) to 1000000");
             f.boards = static_cast<uint32_t>(*n);
             return std::string();
         }},
        {"stop-after-failures",
         [](std::string_view v, SStationFile& f, const std::string&) {
             const std::optional<long> n = WholeNumber(v, 0, 1000000);
             if (!n) return std::string("must be a number of failed boards in a row from 0 (never) to 1000000");
             f.stopAfterFailures = static_cast<uint32_t>(*n);
             return std::string();
         }},
        {"serials",
         [](std::string_view v, SStationFile& f, const std::string&) {
             if (v != "none" && v != "ask") return std::string("takes none or ask");
             f.askSerials = v == "ask";
             return std::string();
         }},
        {"report",
         [](std::string_view v, SStationFile& f, const std::string& folder) {
             if (v.empty()) return std::string("names no file");
             f.report = v == "-" ? std::string("-") : JoinPath(folder, v);
             return std::string();
         }},
        {"log-dir",
         [](std::string_view v, SStationFile& f, const std::string& folder) {
             if (v.empty()) return std::string("names no folder");
             f.logDir = JoinPath(folder, v);
             return std::string();
         }},
        {"station-id",
         [](std::string_view v, SStationFile& f, const std::string&) {
             if (v.empty()) return std::string("is empty");
             f.stationId = std::string(v);
             return std::string();
         }},
        {"key",
         [](std::string_view v, SStationFile& f, const std::string&) {
             FwKey key{};
             std::string why = HexValue(v, key.data(), key.size());
             if (why.empty()) f.key = key;
             return why;
         }},
        {"preamble",
         [](std::string_view v, SStationFile& f, const std::string&) {
             LinkPreamble preamble{};
             std::string why = HexValue(v, preamble.data(), preamble.size());
             if (why.empty()) f.preamble = preamble;
             return why;
         }},
    };
    return keys;
}

const SKey* FindKey(std::string_view name)
{
    for (const SKey& key : Keys())
        if (key.name == name) return &key;
    return nullptr;
}

}  // namespace

const std::vector<std::string_view>& StationFileKeys()
{
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> all;
        for (const SKey& key : Keys()) all.push_back(key.name);
        return all;
    }();
    return names;
}

std::optional<SStationFile> ParseStationFile(std::string_view text, const std::string& path, std::string* error)
{
    SStationFile file;
    file.path = path;
    const std::string folder = FolderOf(path);
    auto refuse = [&](size_t line, const std::string& why) {
        if (error) {
            *error = path;
            if (line) error->append(":").append(std::to_string(line));
            error->append(": ").append(why);
        }
        return std::nullopt;
    };
    // Notepad puts a byte order mark before UTF-8 text.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // ... and one before UTF-16 ("Unicode"), whose every other byte is a NUL.
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF"))
        return refuse(0, "UTF-16 text: save the station file as UTF-8");
    // A binary file, or a NUL that would end a name before the text does:
    // refused before a word of it is shown.
    size_t lineNumber = 0;
    for (std::string_view rest = text; !rest.empty();) {
        ++lineNumber;
        const std::string_view line = NextLine(rest);
        const auto control = std::find_if(line.begin(), line.end(), [](char c) {
            return (static_cast<uint8_t>(c) < 0x20 && c != '\t') || c == 0x7F;
        });
        if (control != line.end())
            return refuse(lineNumber, FormatText("a control byte (0x%02X): a station file is text",
                                                 static_cast<unsigned>(static_cast<uint8_t>(*control))));
    }
    bool inStation = false, sawStation = false;
    std::map<std::string, size_t> seen;
    lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        std::string_view line = Trimmed(NextLine(text));
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[') {
            if (line.back() != ']') return refuse(lineNumber, "a section is written [station]");
            const std::string_view name = Trimmed(line.substr(1, line.size() - 2));
            if (name != "station")
                return refuse(lineNumber, "unknown section [" + record::VisibleText(name) +
                                              "]: a station file has one section, [station]");
            if (sawStation) return refuse(lineNumber, "a second [station] section");
            inStation = sawStation = true;
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) return refuse(lineNumber, "expected key = value, or a [station] section");
        const std::string key(Trimmed(line.substr(0, equals)));
        const std::string_view value = Trimmed(line.substr(equals + 1));
        if (!inStation) return refuse(lineNumber, record::VisibleText(key) + ": comes before the [station] section");
        const SKey* known = FindKey(key);
        if (!known) return refuse(lineNumber, "unknown key '" + record::VisibleText(key) + "'");
        if (const auto earlier = seen.find(key); earlier != seen.end())
            return refuse(lineNumber, key + ": given a second time (first on line " + std::to_string(earlier->second) + ")");
        seen[key] = lineNumber;
        if (const std::string why = known->read(value, file, folder); !why.empty())
            return refuse(lineNumber, key + ": " + why);
    }
    if (!sawStation) return refuse(0, "no [station] section");
    if (file.image.empty()) return refuse(0, "no image: a station file names its image (image = FILE)");
    if (!file.ports.empty() && file.match)
        return refuse(seen["match"], "match: a station takes either ports or the ports that match, not both");
    if (file.match && file.presence && *file.presence != BoardPresence::Port)
        return refuse(seen["presence"], "presence: with match a board comes with its port and leaves with it (presence = port)");
    return file;
}

std::optional<SStationFile> ReadStationFile(const std::string& path, std::string* error)
{
    CImageFile in;
    uint64_t length = 0;
    if (!in.Open(path) || !in.Length(length)) {
        if (error) *error = in.FailureText();
        return std::nullopt;
    }
    if (length > kMaxStationFileSize) {
        if (error) *error = path + ": " + std::to_string(length) + " bytes is too large for a station file";
        return std::nullopt;
    }
    std::string text(static_cast<size_t>(length), '\0');
    if (!in.ReadFromStart(reinterpret_cast<uint8_t*>(text.data()), text.size())) {
        if (error) *error = in.FailureText();
        return std::nullopt;
    }
    return ParseStationFile(text, path, error);
}

}  // namespace vantix::station
