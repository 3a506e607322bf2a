/*
 * Parses one line of text as a JSON object and leaves its members, in order, as key and value
 * views, with nested objects and arrays checked but kept as raw text. Read resets the reader's
 * state and walks the outer object, calling ReadString for keys and ReadValue for values;
 * ReadValue and SkipNested call each other for nested values. All of them advance the shared
 * position m_at, and the first problem goes through Fail, whose false travels straight up to the
 * caller. Views point into the caller's text or, for strings with escapes, into m_decoded, so they
 * hold only while that text lives and until the next Read.
 */
#include "record/flat_json.h"

#include <cstring>

#include "record/json_text.h"

namespace vantix::record {

namespace {

// Deep enough for any value a later record may carry, shallow enough that
// a line of brackets cannot exhaust the stack.
constexpr int kMaxDepth = 32;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The bytes that end a string's plain run: its quote, an escape, a control
// character, or the start of a UTF-8 sequence to check. One look-up a byte
// keeps a record's strings fast to pass over.
struct SPlainBytes {
    bool special[256] = {};
    constexpr SPlainBytes()
    {
        // Bytes from 0x80 up count as special, so the table must be indexed with an unsigned byte;
        // a plain char may be negative.
        for (int c = 0; c < 256; ++c) special[c] = c < 0x20 || c >= 0x80 || c == '"' || c == '\\';
    }
};
constexpr SPlainBytes kPlain;
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Gives -1 for anything that is not a hexadecimal digit, which hex4 turns into a failed escape.
int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Writes one to four bytes at out and returns how many; the caller provides the room and has
// already ruled out lone surrogates. For example 0xE9 takes the second branch: 0xC0 | 3 and 0x80 |
// 0x29 give the bytes C3 A9.
size_t AppendUtf8(char* out, uint32_t code)
{
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (code >> 12));
        out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (code >> 18));
    out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (code & 0x3F));
    return 4;
}

}  // namespace

bool CFlatJsonReader::Fail(size_t at, const char* why)
{
    // Offsets are 0-based and columns start at 1; they count bytes, so a multi-byte character
    // earlier in the line moves the column by more than one.
    m_error = std::string(why) + " at column " + std::to_string(at + 1);
    return false;
}

void CFlatJsonReader::SkipSpace()
{
    while (m_at < m_text.size() && IsSpace(m_text[m_at])) ++m_at;
}

bool CFlatJsonReader::ReadString(std::string_view& out)
{
    // m_text[m_at] is the opening quote.
    const size_t begin = ++m_at;
    // Plain text (the usual case) is used where it stands.
    while (m_at < m_text.size()) {
        while (m_at < m_text.size() && !kPlain.special[static_cast<uint8_t>(m_text[m_at])]) ++m_at;
        if (m_at >= m_text.size()) break;
        const char c = m_text[m_at];
        if (c == '"') {
            out = m_text.substr(begin, m_at - begin);
            ++m_at;
            return true;
        }
        // Only an escape leaves the loop with text remaining; the first part, already checked, is
        // then copied and decoding goes on from the backslash.
        if (c == '\\') break;
        if (static_cast<uint8_t>(c) < 0x20) return Fail(m_at, "a control character inside a string");
        if (static_cast<uint8_t>(c) >= 0x80) {
            const size_t length = Utf8SequenceLength(m_text.substr(m_at));
            if (length == 0) return Fail(m_at, "text that is not UTF-8");
            m_at += length;
        } else {
            ++m_at;
        }
    }
    if (m_at >= m_text.size()) return Fail(begin - 1, "a string without its closing quote");
    // Escapes: decoded into m_decoded from the start of the string on.
    char* const start = m_decoded.data() + m_decodedUsed;
    char* to = start;
    std::memcpy(to, m_text.data() + begin, m_at - begin);
    to += m_at - begin;
    while (m_at < m_text.size()) {
        const char c = m_text[m_at];
        if (c == '"') {
            ++m_at;
            const size_t length = static_cast<size_t>(to - start);
            out = std::string_view(start, length);
            // Moves past this string so that the next decoded one does not overwrite it; earlier
            // views stay intact.
            m_decodedUsed += length;
            return true;
        }
        if (c == '\\') {
            const size_t escape = m_at;
            // A backslash as the last byte leaves the loop and is reported as a string without its
            // closing quote.
            if (++m_at >= m_text.size()) break;
            switch (m_text[m_at++]) {
            case '"': *to++ = '"'; break;
            case '\\': *to++ = '\\'; break;
            case '/': *to++ = '/'; break;
            case 'b': *to++ = '\b'; break;
            case 'f': *to++ = '\f'; break;
            case 'n': *to++ = '\n'; break;
            case 'r': *to++ = '\r'; break;
            case 't': *to++ = '\t'; break;
            case 'u': {
                const auto hex4 = [&](uint32_t& code) {
                    if (m_at + 4 > m_text.size()) return false;
                    code = 0;
                    for (int i = 0; i < 4; ++i) {
                        const int digit = HexValue(m_text[m_at + i]);
                        if (digit < 0) return false;
                        // Each digit shifts the earlier ones up by four bits: "00e9" goes 0, 0,
                        // 0xE, 0xE9.
                        code = code << 4 | static_cast<uint32_t>(digit);
                    }
                    m_at += 4;
                    return true;
                };
                uint32_t code = 0;
                if (!hex4(code)) return Fail(escape, "a \\u escape without four hexadecimal digits");
                // A low half may only follow a high half, which consumes it below, so one met here
                // stands alone.
                if (code >= 0xDC00 && code <= 0xDFFF) return Fail(escape, "a lone surrogate escape");
                if (code >= 0xD800 && code <= 0xDBFF) {
                    uint32_t low = 0;
                    if (m_at + 2 > m_text.size() || m_text[m_at] != '\\' || m_text[m_at + 1] != 'u')
                        return Fail(escape, "a lone surrogate escape");
                    m_at += 2;
                    if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return Fail(escape, "a lone surrogate escape");
                    // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                    // 0x1F600.
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                to += AppendUtf8(to, code);
                break;
            }
            default: return Fail(escape, "an unknown escape in a string");
            }
            continue;
        }
        if (static_cast<uint8_t>(c) < 0x20) return Fail(m_at, "a control character inside a string");
        size_t length = 1;
        if (static_cast<uint8_t>(c) >= 0x80) {
            length = Utf8SequenceLength(m_text.substr(m_at));
            if (length == 0) return Fail(m_at, "text that is not UTF-8");
        }
        std::memcpy(to, m_text.data() + m_at, length);
        to += length;
        m_at += length;
    }
    return Fail(begin - 1, "a string without its closing quote");
}

// Checks the number's form and moves past it without converting it, so range and precision are
// left to whoever uses the text.
bool CFlatJsonReader::ReadNumber()
{
    const size_t begin = m_at;
    if (m_at < m_text.size() && m_text[m_at] == '-') ++m_at;
    // ReadValue sends every unrecognised first character here, so a stray letter or the ']' after
    // a trailing comma is also reported as a malformed number.
    if (m_at >= m_text.size() || !IsDigit(m_text[m_at])) return Fail(begin, "a malformed number");
    // A leading zero must stand alone: in "012" the number ends after the 0, and the caller then
    // fails on the 1 because it expects a comma or a closing bracket.
    if (m_text[m_at] == '0') {
        ++m_at;
    } else {
        while (m_at < m_text.size() && IsDigit(m_text[m_at])) ++m_at;
    }
    if (m_at < m_text.size() && m_text[m_at] == '.') {
        ++m_at;
        if (m_at >= m_text.size() || !IsDigit(m_text[m_at])) return Fail(begin, "a malformed number");
        while (m_at < m_text.size() && IsDigit(m_text[m_at])) ++m_at;
    }
    if (m_at < m_text.size() && (m_text[m_at] == 'e' || m_text[m_at] == 'E')) {
        ++m_at;
        if (m_at < m_text.size() && (m_text[m_at] == '+' || m_text[m_at] == '-')) ++m_at;
        if (m_at >= m_text.size() || !IsDigit(m_text[m_at])) return Fail(begin, "a malformed number");
        while (m_at < m_text.size() && IsDigit(m_text[m_at])) ++m_at;
    }
    return true;
}

bool CFlatJsonReader::ReadLiteral(std::string_view word)
{
    if (m_text.substr(m_at, word.size()) != word) return Fail(m_at, "an unknown value");
    m_at += word.size();
    return true;
}

bool CFlatJsonReader::SkipNested(char close, int depth)
{
    // m_text[m_at] is the opening bracket.
    ++m_at;
    SkipSpace();
    if (m_at < m_text.size() && m_text[m_at] == close) {
        ++m_at;
        return true;
    }
    for (;;) {
        // Serves only as a target for the reads and is dropped; nested members never reach
        // m_members.
        SJsonMember inner{};
        if (close == '}') {
            if (m_at >= m_text.size() || m_text[m_at] != '"') return Fail(m_at, "expected a member name");
            if (!ReadString(inner.key)) return false;
            SkipSpace();
            if (m_at >= m_text.size() || m_text[m_at] != ':') return Fail(m_at, "expected ':' after a member name");
            ++m_at;
            SkipSpace();
        }
        if (!ReadValue(inner, depth)) return false;
        SkipSpace();
        if (m_at >= m_text.size()) return Fail(m_at, "the line ends inside a nested value");
        if (m_text[m_at] == close) {
            ++m_at;
            return true;
        }
        if (m_text[m_at] != ',') return Fail(m_at, close == '}' ? "expected ',' or '}'" : "expected ',' or ']'");
        ++m_at;
        SkipSpace();
    }
}

bool CFlatJsonReader::ReadValue(SJsonMember& member, int depth)
{
    if (m_at >= m_text.size()) return Fail(m_at, "expected a value");
    const size_t begin = m_at;
    switch (m_text[m_at]) {
    // Returns early because ReadString sets the value itself, unquoted and decoded; the other
    // kinds share the raw slice taken at the end, brackets included.
    case '"': member.kind = JsonKind::String; return ReadString(member.value);
    case '{':
    case '[': {
        const bool object = m_text[m_at] == '{';
        // Members of the outer object start at depth 0, so 32 nested levels pass and the 33rd
        // bracket is refused before recursing.
        if (depth >= kMaxDepth) return Fail(m_at, "values nested too deep");
        if (!SkipNested(object ? '}' : ']', depth + 1)) return false;
        member.kind = object ? JsonKind::Object : JsonKind::Array;
        break;
    }
    case 't':
        member.kind = JsonKind::True;
        if (!ReadLiteral("true")) return false;
        break;
    case 'f':
        member.kind = JsonKind::False;
        if (!ReadLiteral("false")) return false;
        break;
    case 'n':
        member.kind = JsonKind::Null;
        if (!ReadLiteral("null")) return false;
        break;
    default:
        member.kind = JsonKind::Number;
        if (!ReadNumber()) return false;
    }
    member.value = m_text.substr(begin, m_at - begin);
    return true;
}

bool CFlatJsonReader::Read(std::string_view text)
{
    m_text = text;
    m_at = 0;
    m_members.clear();
    m_error.clear();
    // Resized only here, before any view into it exists; growing it during a read could move the
    // bytes under views already handed out.
    if (m_decoded.size() < text.size()) m_decoded.resize(text.size());
    m_decodedUsed = 0;
    SkipSpace();
    if (m_at >= m_text.size() || m_text[m_at] != '{') return Fail(m_at, "expected '{'");
    ++m_at;
    SkipSpace();
    if (m_at < m_text.size() && m_text[m_at] == '}') {
        ++m_at;
    } else {
        for (;;) {
            SJsonMember member{};
            if (m_at >= m_text.size() || m_text[m_at] != '"') return Fail(m_at, "expected a member name");
            if (!ReadString(member.key)) return false;
            SkipSpace();
            if (m_at >= m_text.size() || m_text[m_at] != ':') return Fail(m_at, "expected ':' after a member name");
            ++m_at;
            SkipSpace();
            if (!ReadValue(member, 0)) return false;
            // Repeated keys are not merged, so each occurrence is kept in order. After a failure
            // the members read so far remain, so the result counts only when Read returns true.
            m_members.push_back(member);
            SkipSpace();
            if (m_at >= m_text.size()) return Fail(m_at, "the line ends inside the object");
            if (m_text[m_at] == '}') {
                ++m_at;
                break;
            }
            if (m_text[m_at] != ',') return Fail(m_at, "expected ',' or '}'");
            ++m_at;
            SkipSpace();
        }
    }
    SkipSpace();
    if (m_at != m_text.size()) return Fail(m_at, "text after the object");
    return true;
}

}  // namespace vantix::record
