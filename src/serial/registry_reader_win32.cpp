// IRegistryReader on the Windows registry: read access only.

#include "serial/registry_reader_win32.h"

#include <windows.h>

#include "win32/reg_key.h"

namespace vantix {

namespace {

// Texts up to 255 characters; a PortName is far shorter.
constexpr DWORD kTextBytes = 255 * sizeof(wchar_t);

// Holds no state: every call opens its key afresh, and a failure to open is reported as false,
// whatever the cause.
class CWin32RegistryReader : public IRegistryReader {
public:
    bool SubKeys(const std::string& keyPath, std::vector<std::string>& names) override
    {
        CRegKey key;
        if (key.Open(HKEY_LOCAL_MACHINE, keyPath) != ERROR_SUCCESS) return false;
        // Cleared only once the key is open, so a key that cannot be opened leaves the caller's
        // list as it was.
        names.clear();
        std::string name;
        // The registry numbers subkeys from 0, and running out of them is the normal end. Any
        // other error returns false with the names read so far still in the list, so a caller must
        // go by the result.
        for (DWORD index = 0;; ++index) {
            const LONG rc = key.EnumSubKey(index, name);
            if (rc == ERROR_NO_MORE_ITEMS) return true;
            if (rc != ERROR_SUCCESS) return false;
            names.push_back(name);
        }
    }

    bool ReadText(const std::string& keyPath, const std::string& valueName, std::string& text) override
    {
        CRegKey key;
        if (key.Open(HKEY_LOCAL_MACHINE, keyPath) != ERROR_SUCCESS) return false;
        const std::optional<std::string> value = key.ReadString(valueName, kTextBytes);
        // Tests for presence, not content: an empty text still counts as found. The caller's text
        // is untouched on failure.
        if (!value) return false;
        text = *value;
        return true;
    }

    bool ReadNumber(const std::string& keyPath, const std::string& valueName, uint32_t& number) override
    {
        CRegKey key;
        if (key.Open(HKEY_LOCAL_MACHINE, keyPath) != ERROR_SUCCESS) return false;
        const std::optional<uint32_t> value = key.ReadDword(valueName);
        // A stored 0 is a valid number and returns true; only an absent result returns false,
        // leaving number unchanged.
        if (!value) return false;
        number = *value;
        return true;
    }
};

}  // namespace

std::unique_ptr<IRegistryReader> MakeWin32RegistryReader() { return std::make_unique<CWin32RegistryReader>(); }

}  // namespace vantix
