#pragma once
// A value bound to a statement's '?' or read from a row: a 64-bit integer or
// UTF-8 text, or NULL of either kind. A NULL keeps its kind because engines
// with typed parameters (PostgreSQL) refuse a NULL text for an integer column.

#include <cstdint>
#include <optional>
#include <string>

namespace vantix::record {

struct SDbValue {
    enum class Type : uint8_t { Integer, Text };

    Type type = Type::Text;
    bool null = true;
    int64_t integer = 0;
    std::string text;

    static SDbValue Integer(int64_t value) { return {Type::Integer, false, value, {}}; }
    static SDbValue Text(std::string value) { return {Type::Text, false, 0, std::move(value)}; }
    static SDbValue Null(Type type) { return {type, true, 0, {}}; }
    // A member that may be absent: NULL when it is.
    static SDbValue IntegerOrNull(const std::optional<int64_t>& value)
    {
        return value ? Integer(*value) : Null(Type::Integer);
    }
    static SDbValue TextOrNull(const std::optional<std::string>& value)
    {
        return value ? Text(*value) : Null(Type::Text);
    }

    bool operator==(const SDbValue& other) const = default;
};

}  // namespace vantix::record
