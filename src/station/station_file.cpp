#include "station/station_file.h"

#include <algorithm>
#include <map>

#include "base/format_text.h"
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

// A station runs no admin mode: the boot loader's own image (A0) is never a line's job.
std::string TargetRefusal(std::string_view target)
{
    std::string refusal;
    uint8_t bytes[kMaxLinkBytes];
    if (ParsePortBytes(target, false, [&](const char* why) { refusal = why; }, bytes) != 0) return "";
    if (ParsePortBytes(target, true, [](const char*) {}, bytes) != 0)
        return refusal + " A0 names the MCU boot loader's own image, which is no line's job";
    return "takes target-port bytes in hexadecimal (A1, or up to ten bytes)" + (refusal.empty() ? "" : ": " + refusal);
}

}  // namespace

bool SStationFile::Gives(std::string_view key) const { return std::find(keys.begin(), keys.end(), key) != keys.end(); }

const std::vector<std::string_view>& StationFileKeys()
{
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> all;
        for (const SLineSetting& setting : LineSettings()) all.push_back(setting.key);
        return all;
    }();
    return names;
}

std::string StationFileText(const SStationFile& file)
{
    std::string text = "[station]\n";
    for (const SLineSetting& setting : LineSettings())
        if (file.Gives(setting.key)) text.append(setting.key).append(" = ").append(setting.text(file.setup)).append("\n");
    return text;
}

std::optional<SStationFile> ParseStationFile(std::string_view text, const std::string& path, std::string* error)
{
    SStationFile file;
    SLineSetup& setup = file.setup;
    setup.stationFile = path;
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
        const SLineSetting* setting = SettingOfKey(key);
        if (!setting) return refuse(lineNumber, "unknown key '" + record::VisibleText(key) + "'");
        if (const auto earlier = seen.find(key); earlier != seen.end())
            return refuse(lineNumber, key + ": given a second time (first on line " + std::to_string(earlier->second) + ")");
        seen[key] = lineNumber;
        std::string why = setting->take(value, setup, folder);
        if (why.empty() && key == "target") why = TargetRefusal(value);
        if (!why.empty()) return refuse(lineNumber, SettingRefusal(*setting, SettingSource::StationFile, why));
        file.keys.push_back(key);
    }
    if (!sawStation) return refuse(0, "no [station] section");
    if (!file.Gives("image")) return refuse(0, "no image: a station file names its image (image = FILE)");
    if (file.Gives("ports") && file.Gives("match"))
        return refuse(seen["match"], "match: a station takes either ports or the ports that match, not both");
    if (file.Gives("match") && file.Gives("presence") && setup.presence != BoardPresence::Port)
        return refuse(seen["presence"], "presence: with match a board comes with its port and leaves with it (presence = port)");
    // A watched port brings its board and takes it away.
    if (setup.watch) setup.presence = BoardPresence::Port;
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
