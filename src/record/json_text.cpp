#include "record/json_text.h"

#include <cstdio>

namespace vantix::record {

// Length of the valid UTF-8 sequence at the start of `text`, 0 if none.
size_t Utf8SequenceLength(std::string_view text)
{
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(0);
    if (lead < 0x80) return 1;
    size_t length = 0;
    uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u) return 0;
        code = (code << 6) | (byte(i) & 0x3Fu);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (overlong || surrogate || code > 0x10FFFF) return 0;
    return length;
}

uint32_t Utf8CodePoint(std::string_view sequence)
{
    const auto lead = static_cast<uint8_t>(sequence[0]);
    if (sequence.size() == 1) return lead;
    uint32_t code = lead & (0x7Fu >> sequence.size());
    for (size_t i = 1; i < sequence.size(); ++i) code = (code << 6) | (static_cast<uint8_t>(sequence[i]) & 0x3Fu);
    return code;
}

bool IsEscapedCodePoint(uint32_t code)
{
    if (code < 0x20 || (code >= 0x7F && code < 0xA0)) return true;
    // Unicode's Bidi_Control: the marks, embeddings, overrides and isolates.
    return code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069);
}

namespace {

void AppendEscape(std::string& out, uint32_t code)
{
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(code));
    out += escaped;
}

}  // namespace

std::string VisibleText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf8SequenceLength(text.substr(i));
        if (length == 0) {
            // A byte that is not UTF-8 (which an 8-bit terminal may take as
            // a command) is shown as JSON shows it.
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        const std::string_view sequence = text.substr(i, length);
        if (IsEscapedCodePoint(Utf8CodePoint(sequence))) AppendEscape(out, Utf8CodePoint(sequence));
        else out.append(sequence);
        i += length;
    }
    return out;
}

std::string JsonQuote(std::string_view text)
{
    std::string out = "\"";
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (c >= 0x80) {
            const size_t length = Utf8SequenceLength(text.substr(i));
            if (length == 0) {
                out += "\\ufffd";
                ++i;
            } else {
                const std::string_view sequence = text.substr(i, length);
                if (IsEscapedCodePoint(Utf8CodePoint(sequence))) AppendEscape(out, Utf8CodePoint(sequence));
                else out.append(sequence);
                i += length;
            }
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // DEL, which JSON lets stand and which shows as nothing, stays as it is.
            if (c < 0x20) {
                AppendEscape(out, c);
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    out += '"';
    return out;
}

CJsonObject& CJsonObject::Add(std::string_view key, std::string_view text)
{
    return Raw(key, JsonQuote(text));
}

CJsonObject& CJsonObject::Add(std::string_view key, uint64_t number)
{
    return Raw(key, std::to_string(number));
}

CJsonObject& CJsonObject::Add(std::string_view key, bool flag)
{
    return Raw(key, flag ? "true" : "false");
}

CJsonObject& CJsonObject::AddNull(std::string_view key)
{
    return Raw(key, "null");
}

CJsonObject& CJsonObject::Raw(std::string_view key, std::string_view json)
{
    m_text += m_text.size() > 1 ? ", " : "";
    m_text.append(JsonQuote(key)).append(": ").append(json);
    return *this;
}

std::string CJsonObject::Text() const
{
    return m_text + "}";
}

}  // namespace vantix::record
