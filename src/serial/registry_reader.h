#pragma once
// IRegistryReader: the few registry reads that look up a serial adapter's
// settings, one call each, by key path below HKEY_LOCAL_MACHINE. The lookup
// (adapter_latency.h) is plain C++ that builds and is tested anywhere;
// registry_reader_win32.cpp fills this in with the registry, the tests with
// a fake. Texts are UTF-8 on this side.

#include <cstdint>
#include <string>
#include <vector>

namespace vantix {

class IRegistryReader {
public:
    virtual ~IRegistryReader() = default;

    // The names of the key's subkeys; false when the key cannot be opened.
    virtual bool SubKeys(const std::string& keyPath, std::vector<std::string>& names) = 0;
    // A text value (REG_SZ); false when the key or the value is missing or is no text.
    virtual bool ReadText(const std::string& keyPath, const std::string& valueName, std::string& text) = 0;
    // A number value (REG_DWORD); false when the key or the value is missing or is no number.
    virtual bool ReadNumber(const std::string& keyPath, const std::string& valueName, uint32_t& number) = 0;
};

}  // namespace vantix
