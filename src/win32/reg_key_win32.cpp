#include "win32/reg_key.h"

#include <cstring>

#include "win32/utf16_win32.h"

namespace vantix {

std::string SRegValue::Text() const
{
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
    const size_t end = text.find(L'\0');
    if (end != std::wstring::npos) text.resize(end);
    return WideToUtf8(text);
}

CRegKey& CRegKey::operator=(CRegKey&& other) noexcept
{
    if (this != &other) {
        Close();
        m_key = other.m_key;
        other.m_key = nullptr;
    }
    return *this;
}

LONG CRegKey::Open(HKEY root, std::string_view subKey)
{
    Close();
    HKEY key = nullptr;
    const LONG rc = ::RegOpenKeyExW(root, Utf8ToWide(subKey).c_str(), 0, KEY_READ, &key);
    if (rc == ERROR_SUCCESS) m_key = key;
    return rc;
}

void CRegKey::Close()
{
    if (m_key) ::RegCloseKey(m_key);
    m_key = nullptr;
}

LONG CRegKey::QueryValue(std::string_view name, SRegValue& value, DWORD maxBytes) const
{
    const std::wstring wideName = Utf8ToWide(name);
    DWORD bytes = maxBytes;
    if (maxBytes == kAnyLength) {
        // Asked for its size first, so a value of any length comes whole.
        const LONG rc = ::RegQueryValueExW(m_key, wideName.c_str(), nullptr, nullptr, nullptr, &bytes);
        if (rc != ERROR_SUCCESS) return rc;
    }
    value.data.assign(bytes, 0);
    const LONG rc = ::RegQueryValueExW(m_key, wideName.c_str(), nullptr, &value.type, value.data.data(), &bytes);
    if (rc == ERROR_SUCCESS) value.data.resize(bytes);
    return rc;
}

std::optional<std::string> CRegKey::ReadString(std::string_view name, DWORD maxBytes) const
{
    SRegValue value;
    if (QueryValue(name, value, maxBytes) != ERROR_SUCCESS || value.type != REG_SZ) return std::nullopt;
    return value.Text();
}

std::optional<uint32_t> CRegKey::ReadDword(std::string_view name) const
{
    SRegValue value;
    if (QueryValue(name, value, sizeof(DWORD)) != ERROR_SUCCESS || value.type != REG_DWORD ||
        value.data.size() != sizeof(DWORD))
        return std::nullopt;
    DWORD number = 0;
    std::memcpy(&number, value.data.data(), sizeof number);
    return number;
}

LONG CRegKey::EnumSubKey(DWORD index, std::string& name, DWORD maxChars) const
{
    std::vector<wchar_t> buffer(maxChars);
    DWORD chars = maxChars;
    const LONG rc = ::RegEnumKeyExW(m_key, index, buffer.data(), &chars, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_SUCCESS) name = WideToUtf8(std::wstring_view(buffer.data(), chars));
    return rc;
}

LONG CRegKey::EnumValue(DWORD index, std::string& name, SRegValue& value) const
{
    // Room for the longest name and the largest value the key holds.
    DWORD maxNameChars = 0, maxDataBytes = 0;
    LONG rc = ::RegQueryInfoKeyW(m_key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxNameChars,
                                 &maxDataBytes, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    std::vector<wchar_t> nameBuffer(maxNameChars + 1);
    DWORD nameChars = static_cast<DWORD>(nameBuffer.size());
    value.data.assign(maxDataBytes, 0);
    DWORD bytes = maxDataBytes;
    rc = ::RegEnumValueW(m_key, index, nameBuffer.data(), &nameChars, nullptr, &value.type, value.data.data(), &bytes);
    if (rc != ERROR_SUCCESS) return rc;
    name = WideToUtf8(std::wstring_view(nameBuffer.data(), nameChars));
    value.data.resize(bytes);
    return rc;
}

}  // namespace vantix
