#pragma once
// CRegKey: one registry key opened for reading, closed with the object.
// Names and texts are UTF-8; the results are the system's codes
// (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_MORE_DATA, ...).

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantix {

// A value as the registry holds it: its type and its bytes.
struct SRegValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;

    // The bytes as UTF-16 text, up to the first zero or the end (registry
    // texts need not end in a zero).
    std::string Text() const;
};

class CRegKey {
public:
    // No limit on the length of a value.
    static constexpr DWORD kAnyLength = MAXDWORD;
    // Key names are at most 255 characters.
    static constexpr DWORD kKeyNameChars = 256;

    CRegKey() = default;
    ~CRegKey() { Close(); }
    CRegKey(CRegKey&& other) noexcept : m_key(other.m_key) { other.m_key = nullptr; }
    CRegKey& operator=(CRegKey&& other) noexcept;
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;

    // Opens root\subKey for reading, closing the key held before.
    LONG Open(HKEY root, std::string_view subKey);
    void Close();
    bool IsOpen() const { return m_key != nullptr; }
    HKEY Get() const { return m_key; }

    // Value `name`. With maxBytes, a longer value fails with ERROR_MORE_DATA,
    // as a buffer of that size does.
    LONG QueryValue(std::string_view name, SRegValue& value, DWORD maxBytes = kAnyLength) const;
    // A text value (REG_SZ); none when it is missing, of another type or longer than maxBytes.
    std::optional<std::string> ReadString(std::string_view name, DWORD maxBytes = kAnyLength) const;
    // A number value (REG_DWORD); none when it is missing or of another type.
    std::optional<uint32_t> ReadDword(std::string_view name) const;

    // The name of subkey `index`; ERROR_NO_MORE_ITEMS after the last, and
    // ERROR_MORE_DATA for a name of maxChars characters or more.
    LONG EnumSubKey(DWORD index, std::string& name, DWORD maxChars = kKeyNameChars) const;
    // The name and the value of value `index`; ERROR_NO_MORE_ITEMS after the last.
    LONG EnumValue(DWORD index, std::string& name, SRegValue& value) const;

private:
    HKEY m_key = nullptr;
};

}  // namespace vantix
