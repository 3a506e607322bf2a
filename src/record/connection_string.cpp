#include "record/connection_string.h"

#include "base/ascii.h"

namespace vantix::record {

namespace {

// One KEY=value of a connection string, as offsets into it. The value runs
// to the ';' that ends the pair (a braced value to its closing brace, and
// whatever stands after it up to the ';'), so that masking it leaves nothing.
struct SPair {
    size_t begin = 0;       // the key's first character
    size_t keyEnd = 0;      // the '=' (or the end of a pair without one)
    size_t valueBegin = 0;  // after the '='
    size_t valueEnd = 0;    // the ';' or the string's end
    size_t end = 0;         // after the ';'
    bool hasValue = false;
};

std::vector<SPair> SplitPairs(std::string_view text)
{
    std::vector<SPair> pairs;
    size_t at = 0;
    while (at < text.size()) {
        SPair pair;
        pair.begin = at;
        const size_t stop = text.find_first_of("=;", at);
        if (stop == std::string_view::npos || text[stop] == ';') {
            pair.keyEnd = pair.valueBegin = pair.valueEnd = stop == std::string_view::npos ? text.size() : stop;
            pair.end = stop == std::string_view::npos ? text.size() : stop + 1;
            pairs.push_back(pair);
            at = pair.end;
            continue;
        }
        pair.hasValue = true;
        pair.keyEnd = stop;
        pair.valueBegin = stop + 1;
        size_t scan = pair.valueBegin;
        while (scan < text.size() && text[scan] == ' ') ++scan;
        if (scan < text.size() && text[scan] == '{') {
            // Inside braces a ';' is the value's own and "}}" is one '}'.
            for (++scan; scan < text.size(); ++scan) {
                if (text[scan] != '}') continue;
                if (scan + 1 < text.size() && text[scan + 1] == '}') {
                    ++scan;
                    continue;
                }
                ++scan;
                break;
            }
        }
        const size_t semicolon = text.find(';', scan);
        pair.valueEnd = semicolon == std::string_view::npos ? text.size() : semicolon;
        pair.end = semicolon == std::string_view::npos ? text.size() : semicolon + 1;
        pairs.push_back(pair);
        at = pair.end;
    }
    return pairs;
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool IsPasswordKey(std::string_view text, const SPair& pair)
{
    if (!pair.hasValue) return false;
    const std::string key = AsciiUpper(Trimmed(text.substr(pair.begin, pair.keyEnd - pair.begin)));
    return key == "PWD" || key == "PASSWORD";
}

// The value as the driver reads it: braces taken off, "}}" made one '}'.
std::string Unbraced(std::string_view value)
{
    value = Trimmed(value);
    if (value.empty() || value.front() != '{') return std::string(value);
    std::string out;
    for (size_t i = 1; i < value.size(); ++i) {
        if (value[i] == '}') {
            if (i + 1 < value.size() && value[i + 1] == '}') {
                out.push_back('}');
                ++i;
                continue;
            }
            break;
        }
        out.push_back(value[i]);
    }
    return out;
}

}  // namespace

std::string MaskedConnectionString(std::string_view connectionString)
{
    std::string out;
    out.reserve(connectionString.size());
    for (const SPair& pair : SplitPairs(connectionString)) {
        if (IsPasswordKey(connectionString, pair)) {
            out.append(connectionString.substr(pair.begin, pair.valueBegin - pair.begin));
            out.append("***");
            out.append(connectionString.substr(pair.valueEnd, pair.end - pair.valueEnd));
        } else {
            out.append(connectionString.substr(pair.begin, pair.end - pair.begin));
        }
    }
    return out;
}

std::string ConnectionStringWithPassword(std::string_view connectionString, std::string_view password)
{
    if (password.empty()) return std::string(connectionString);
    // A driver takes the first of two equal keys: the string's own password must go.
    std::string out;
    out.reserve(connectionString.size() + password.size() + 8);
    for (const SPair& pair : SplitPairs(connectionString))
        if (!IsPasswordKey(connectionString, pair)) out.append(connectionString.substr(pair.begin, pair.end - pair.begin));
    if (!Trimmed(out).empty() && Trimmed(out).back() != ';') out.push_back(';');
    out.append("PWD=");
    out.append(BracedValue(password));
    out.push_back(';');
    return out;
}

std::vector<std::string> ConnectionStringPasswords(std::string_view connectionString)
{
    std::vector<std::string> passwords;
    for (const SPair& pair : SplitPairs(connectionString))
        if (IsPasswordKey(connectionString, pair))
            passwords.push_back(Unbraced(connectionString.substr(pair.valueBegin, pair.valueEnd - pair.valueBegin)));
    return passwords;
}

std::string BracedValue(std::string_view value)
{
    std::string out = "{";
    for (char c : value) {
        out.push_back(c);
        if (c == '}') out.push_back('}');
    }
    out.push_back('}');
    return out;
}

}  // namespace vantix::record
