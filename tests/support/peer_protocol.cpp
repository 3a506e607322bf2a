#include "support/peer_protocol.h"

#include <charconv>
#include <cstdio>

namespace vantix::test {

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct SParityLetter {
    Parity parity;
    char letter;
};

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

bool FromHex(std::string_view text, std::vector<uint8_t>& bytes)
{
    if (text.size() % 2) return false;
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return true;
}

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

bool ParseLine(std::string_view text, SLineSettings& line)
{
    const std::vector<std::string> words = SplitWords(text);
    if (words.size() != 4) return false;
    auto number = [](const std::string& word, long& value) {
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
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

std::vector<std::string> SplitWords(std::string_view text)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
        size_t end = i;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\r') ++end;
        if (end > i) words.emplace_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}

}  // namespace vantix::test
