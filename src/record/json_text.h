#pragma once
// JSON text for what the command prints for programs: strings as JSON
// literals, and objects written one member at a time, in order; and text
// from outside (records, station files, file names) shown as text.

#include <cstdint>
#include <string>
#include <string_view>

namespace vantix::record {

// Length of the valid UTF-8 sequence at the start of `text`, 0 if none.
size_t Utf8SequenceLength(std::string_view text);
// The code point of a valid sequence of that length.
uint32_t Utf8CodePoint(std::string_view sequence);

// Code points that act rather than show: the controls (C0, DEL, C1), which
// a terminal takes as commands, and the bidirectional controls (U+202E and
// the like), which turn the text after them around, so that a reason reads
// backwards. Wherever outside text is shown they are shown as \u escapes,
// in JSON too (but DEL, which JSON lets stand), so that no output acts on
// what reads it.
bool IsEscapedCodePoint(uint32_t code);

// Text from outside, which anyone can write, shown without acting on a
// terminal or a page: the code points above become \u001b, \u202e and the
// like, bytes that are not UTF-8 U+FFFD (as in JSON); the rest stays as it is.
std::string VisibleText(std::string_view text);

// A JSON string literal for UTF-8 text; bytes that are not UTF-8 become U+FFFD.
std::string JsonQuote(std::string_view text);

// {"key": value, ...} in the order the members are added, on one line.
class CJsonObject {
public:
    CJsonObject& Add(std::string_view key, std::string_view text);
    CJsonObject& Add(std::string_view key, const char* text) { return Add(key, std::string_view(text)); }
    CJsonObject& Add(std::string_view key, uint64_t number);
    CJsonObject& Add(std::string_view key, bool flag);
    CJsonObject& AddNull(std::string_view key);
    // A member whose value is already JSON (an object, an array).
    CJsonObject& Raw(std::string_view key, std::string_view json);
    std::string Text() const;

private:
    std::string m_text = "{";
};

}  // namespace vantix::record
