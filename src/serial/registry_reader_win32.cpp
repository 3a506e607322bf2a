// IRegistryReader on the Windows registry: W APIs, read access only.

#include "serial/registry_reader_win32.h"

#include <windows.h>

#include "win32/utf16_win32.h"

namespace vantix {

namespace {

// Key and value names are at most 255 characters; a PortName is far shorter.
constexpr DWORD kNameChars = 256;

// Answers registry queries one at a time: a call opens its key below HKEY_LOCAL_MACHINE, reads,
// and closes the key when the guard leaves scope, so no handle or other state lasts between calls.
// Paths and names arrive as UTF-8 and are widened for the W functions; texts go back as UTF-8. A
// failed open leaves the guard null, which the reader methods turn into false.
class CKey {
public:
    explicit CKey(const std::string& path)
    {
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Utf8ToWide(path).c_str(), 0, KEY_READ, &m_key) != ERROR_SUCCESS)
            m_key = nullptr;
    }
    ~CKey()
    {
        if (m_key) RegCloseKey(m_key);
    }
    // A copy would close the same handle a second time.
    CKey(const CKey&) = delete;
    CKey& operator=(const CKey&) = delete;
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

class CWin32RegistryReader : public IRegistryReader {
public:
    bool SubKeys(const std::string& keyPath, std::vector<std::string>& names) override
    {
        const CKey key(keyPath);
        if (!key.Get()) return false;
        names.clear();
        for (DWORD index = 0;; ++index) {
            wchar_t name[kNameChars] = {};
            // Set anew each round, because the call replaces the buffer size with the name's
            // length.
            DWORD chars = kNameChars;
            const LONG rc = RegEnumKeyExW(key.Get(), index, name, &chars, nullptr, nullptr, nullptr, nullptr);
            if (rc == ERROR_NO_MORE_ITEMS) return true;
            // Names gathered before the error stay in the list.
            if (rc != ERROR_SUCCESS) return false;
            names.push_back(WideToUtf8(std::wstring_view(name, chars)));
        }
    }

    bool ReadText(const std::string& keyPath, const std::string& valueName, std::string& text) override
    {
        const CKey key(keyPath);
        if (!key.Get()) return false;
        wchar_t data[kNameChars] = {};
        // That leaves 510 bytes, 255 characters; a longer value makes the query fail, and the
        // result is false.
        DWORD bytes = sizeof data - sizeof(wchar_t);  // room for a terminating zero the data may lack
        DWORD type = 0;
        if (RegQueryValueExW(key.Get(), Utf8ToWide(valueName).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data),
                             &bytes) != ERROR_SUCCESS ||
            type != REG_SZ)
            return false;
        // "COM5" stored with its zero is 10 bytes, so 5 characters, trimmed to 4.
        size_t chars = bytes / sizeof(wchar_t);
        while (chars > 0 && data[chars - 1] == L'\0') --chars;
        text = WideToUtf8(std::wstring_view(data, chars));
        return true;
    }

    bool ReadNumber(const std::string& keyPath, const std::string& valueName, uint32_t& number) override
    {
        const CKey key(keyPath);
        if (!key.Get()) return false;
        DWORD value = 0;
        DWORD bytes = sizeof value;
        DWORD type = 0;
        if (RegQueryValueExW(key.Get(), Utf8ToWide(valueName).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value),
                             &bytes) != ERROR_SUCCESS ||
            type != REG_DWORD || bytes != sizeof value)
            return false;
        // Assigned only after type and size match, so a failed read leaves the caller's number
        // untouched.
        number = value;
        return true;
    }
};

}  // namespace

std::unique_ptr<IRegistryReader> MakeWin32RegistryReader() { return std::make_unique<CWin32RegistryReader>(); }

}  // namespace vantix
