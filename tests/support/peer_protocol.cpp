/*
 * Turns line settings, simulator reports and held flash bytes into single lines of text and back,
 * so that two programs can exchange them as words separated by blanks. Each Format function has a
 * Parse function that must accept what it writes, so a change to one needs the same change in the
 * other. Byte strings travel as hex digits, and SplitWords cuts the line settings and the report
 * into words. The parsers return false on malformed text; their output arguments are meaningful
 * only after true.
 */
#include "support/peer_protocol.h"

#include <charconv>
#include <cstdio>

#include "base/hex.h"

namespace vantix::test {

namespace {

struct SParityLetter {
    Parity parity;
    char letter;
};

// Used in both directions by FormatLine and ParseLine, so each letter must occur only once.
constexpr SParityLetter kParityLetters[] = {
    {Parity::None, 'N'}, {Parity::Odd, 'O'}, {Parity::Even, 'E'}, {Parity::Mark, 'M'}, {Parity::Space, 'S'},
};

}  // namespace

std::string ToHex(const std::vector<uint8_t>& bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 0x0F]);
    }
    return text;
}

// An odd number of digits fails before bytes is touched; a bad digit fails after it was cleared
// and perhaps partly filled. Empty text succeeds and gives no bytes.
bool FromHex(std::string_view text, std::vector<uint8_t>& bytes)
{
    if (text.size() % 2) return false;
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigitValue(text[i]);
        const int low = HexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return true;
}

// Writes baud rate, data bits, parity and stop bits, such as "115200 8 N 1". A parity outside the
// table becomes '?', which ParseLine refuses.
std::string FormatLine(const SLineSettings& line)
{
    char parity = '?';
    for (const SParityLetter& p : kParityLetters)
        if (p.parity == line.parity) parity = p.letter;
    const char* stop = line.stopBits == StopBits::One ? "1" : line.stopBits == StopBits::Two ? "2" : "1.5";
    char text[64];
    std::snprintf(text, sizeof text, "%ld %u %c %s", static_cast<long>(line.baud), unsigned(line.dataBits), parity,
                  stop);
    return text;
}

// Needs exactly four words. The fields of line are assigned as they are read, so a false return
// can leave some of them changed.
bool ParseLine(std::string_view text, SLineSettings& line)
{
    const std::vector<std::string> words = SplitWords(text);
    if (words.size() != 4) return false;
    auto number = [](const std::string& word, long& value) {
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        // from_chars stops at the first character that does not fit, so the end check is what
        // refuses a word such as "8x".
        return error == std::errc{} && end == word.data() + word.size();
    };
    long baud = 0;
    long bits = 0;
    if (!number(words[0], baud) || !number(words[1], bits) || words[2].size() != 1) return false;
    line.baud = static_cast<int32_t>(baud);
    line.dataBits = static_cast<uint8_t>(bits);
    bool known = false;
    for (const SParityLetter& p : kParityLetters)
        if (p.letter == words[2][0]) {
            line.parity = p.parity;
            known = true;
        }
    if (words[3] == "1") line.stopBits = StopBits::One;
    else if (words[3] == "1.5") line.stopBits = StopBits::OneAndHalf;
    else if (words[3] == "2") line.stopBits = StopBits::Two;
    else return false;
    return known;
}

// Writes 17 words of the form name=value. The file names go in unquoted, so they must contain no
// blanks, or ParseSimReport would see extra words.
std::string FormatSimReport(const SSimReport& report, const SSimReportFiles& files)
{
    const SSimSession& s = report.session;
    auto flag = [](bool b) { return b ? "1" : "0"; };
    std::string text;
    text += "frames=" + std::to_string(report.framesReceived);
    text += " torn=" + std::to_string(report.tornFrames);
    text += " stops=" + std::to_string(report.stopsReceived);
    text += " sessions=" + std::to_string(report.sessions);
    text += std::string(" vanished=") + flag(report.vanished);
    text += " overtaking=" + std::to_string(report.overtakingFrames);
    // An empty byte list is written as "-", which the parser takes as no bytes.
    text += " port=" + (s.portBytes.empty() ? std::string("-") : ToHex(s.portBytes));
    text += " target=" + ToHex({s.target});
    text += std::string(" linked=") + flag(s.linked);
    text += std::string(" erased=") + flag(s.erased);
    text += " start=" + std::to_string(s.eraseStart);
    text += " size=" + std::to_string(s.eraseSize);
    text += " packets=" + std::to_string(s.dataPackets);
    text += std::string(" ended=") + flag(s.ended);
    text += " image=" + files.image;
    text += " transcript=" + files.transcript;
    text += " flash=" + files.flash;
    return text;
}

// Accepts the words in any order. The report is built in a local copy and handed over only at the
// end, while files is filled as the words come.
bool ParseSimReport(std::string_view text, SSimReport& report, SSimReportFiles& files)
{
    SSimReport parsed;
    SSimSession& s = parsed.session;
    int seen = 0;
    for (const std::string& word : SplitWords(text)) {
        const size_t eq = word.find('=');
        if (eq == std::string::npos) return false;
        const std::string name = word.substr(0, eq);
        const std::string value = word.substr(eq + 1);
        unsigned long number = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
        // Worked out for every word, but only the counts look at it; a flag, hex or file name
        // value may fail here without harm.
        const bool isNumber = error == std::errc{} && end == value.data() + value.size();
        struct {
            const char* name;
            uint32_t* field;
        } counts[] = {{"frames", &parsed.framesReceived}, {"torn", &parsed.tornFrames},
                      {"stops", &parsed.stopsReceived},   {"sessions", &parsed.sessions},
                      {"overtaking", &parsed.overtakingFrames},
                      {"start", &s.eraseStart},           {"size", &s.eraseSize},
                      {"packets", &s.dataPackets}};
        struct {
            const char* name;
            bool* field;
        } flags[] = {{"vanished", &parsed.vanished}, {"linked", &s.linked}, {"erased", &s.erased}, {"ended", &s.ended}};
        bool known = false;
        for (auto& c : counts)
            if (name == c.name) {
                if (!isNumber) return false;
                *c.field = static_cast<uint32_t>(number);
                known = true;
            }
        for (auto& f : flags)
            if (name == f.name) {
                if (value != "0" && value != "1") return false;
                *f.field = value == "1";
                known = true;
            }
        if (name == "port") {
            if (value != "-" && !FromHex(value, s.portBytes)) return false;
            known = true;
        } else if (name == "target") {
            std::vector<uint8_t> target;
            // The target is a single byte, so exactly two hex digits pass.
            if (!FromHex(value, target) || target.size() != 1) return false;
            s.target = target[0];
            known = true;
        } else if (name == "image") {
            files.image = value;
            known = true;
        } else if (name == "transcript") {
            files.transcript = value;
            known = true;
        } else if (name == "flash") {
            files.flash = value;
            known = true;
        }
        // An unknown name fails the whole report, so a field added to FormatSimReport must be
        // added here too.
        if (!known) return false;
        ++seen;
    }
    // Eight counts, four flags, and port, target, image, transcript and flash make 17. The number
    // has to grow with each new field.
    if (seen != 17) return false;
    report = parsed;
    return true;
}

// Offset 256 with the bytes 0A and FF gives "hold=256:0AFF"; the offset is decimal, the bytes are
// hex.
std::string FormatHeldFlash(const SSimHeld& held)
{
    return "hold=" + std::to_string(held.offset) + ":" + ToHex(held.bytes);
}

bool ParseHeldFlash(std::string_view word, SSimHeld& held)
{
    constexpr std::string_view kPrefix = "hold=";
    if (!word.starts_with(kPrefix)) return false;
    word.remove_prefix(kPrefix.size());
    const size_t colon = word.find(':');
    if (colon == std::string_view::npos) return false;
    SSimHeld parsed;
    const auto [end, error] = std::from_chars(word.data(), word.data() + colon, parsed.offset);
    // The number must fill all the text before the colon, so "hold=:0A" and "hold=2x:0A" are
    // refused. Nothing after the colon is accepted as an empty byte list.
    if (colon == 0 || error != std::errc{} || end != word.data() + colon) return false;
    if (!FromHex(word.substr(colon + 1), parsed.bytes)) return false;
    held = std::move(parsed);
    return true;
}

// Runs of blanks, tabs and carriage returns count as one separator, so no empty words come out and
// a trailing carriage return disappears. Blank text gives an empty list. A line feed is not a
// separator.
std::vector<std::string> SplitWords(std::string_view text)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
        size_t end = i;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\r') ++end;
        // After trailing blanks end equals i at the end of the text, and no word is added.
        if (end > i) words.emplace_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}

}  // namespace vantix::test
