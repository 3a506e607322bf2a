#pragma once
// JSON text for what the command prints for programs: strings as JSON
// literals, and objects written one member at a time, in order.

#include <cstdint>
#include <string>
#include <string_view>

namespace vantix::station {

// Length of the valid UTF-8 sequence at the start of `text`, 0 if none.
size_t Utf8SequenceLength(std::string_view text);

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

}  // namespace vantix::station
