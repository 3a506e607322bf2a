#pragma once
// A reader of one JSON object whose members are plain values, as a report
// record is: fast enough for a shift's millions of lines, and strict, since
// a summary made from a line it misread would be wrong without saying so.
// The whole line is checked against JSON's grammar; strings are decoded and
// must be UTF-8; a nested object or array is checked and kept as its text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantix::record {

enum class JsonKind : uint8_t { String, Number, True, False, Null, Object, Array };

struct SJsonMember {
    std::string_view key;    // decoded
    std::string_view value;  // a string decoded; a number, literal or nested value as written
    JsonKind kind;
};

class CFlatJsonReader {
public:
    // Reads `text`, which must hold one object and nothing else but white
    // space. The members' views stay valid until the next Read and while
    // `text` lives. False, with Error() telling why and where, for anything
    // that is not such an object.
    bool Read(std::string_view text);
    const std::vector<SJsonMember>& Members() const { return m_members; }
    const std::string& Error() const { return m_error; }

private:
    bool Fail(size_t at, const char* why);
    void SkipSpace();
    bool ReadString(std::string_view& out);
    bool ReadValue(SJsonMember& member, int depth);
    bool SkipNested(char close, int depth);
    bool ReadNumber();
    bool ReadLiteral(std::string_view word);

    std::string_view m_text;
    size_t m_at = 0;
    // Decoded strings with escapes; sized to the text first, so that views
    // into it never move (a decoded string is never longer than its source).
    std::string m_decoded;
    size_t m_decodedUsed = 0;
    std::vector<SJsonMember> m_members;
    std::string m_error;
};

}  // namespace vantix::record
