/*
 * Puts an adapter's port into the registry and takes it out again with the object. The constructor
 * notes whether the bus key exists, then creates the whole path and writes both values; the
 * destructor deletes the device key and, if this program made the bus key, tries to delete that
 * too. The entries share g_madeBus, which has no lock. Writing below HKEY_LOCAL_MACHINE needs the
 * rights for it.
 */
#include "support/ftdi_port_entry_win32.h"

#include <windows.h>

#include <stdexcept>

#include "serial/adapter_latency.h"
#include "win32/utf16_win32.h"

namespace vantix::test {

namespace {

// FTDIBUS was made by an entry of this program: the last entry to go removes it.
bool g_madeBus = false;

void SetValue(HKEY key, const wchar_t* name, DWORD type, const void* data, DWORD bytes)
{
    const LONG rc = RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), bytes);
    if (rc != ERROR_SUCCESS) throw std::runtime_error("cannot set a value of the adapter key: " + std::to_string(rc));
}

}  // namespace

CFtdiPortEntry::CFtdiPortEntry(const std::string& device, const std::string& portName, uint32_t latencyMs,
                               bool latencyAsText)
{
    const std::wstring bus = Utf8ToWide(kFtdiEnumKey);
    HKEY busKey = nullptr;
    // This must come before RegCreateKeyExW, which creates missing parent keys as well: afterwards
    // the bus key would always be found.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, bus.c_str(), 0, KEY_READ, &busKey) == ERROR_SUCCESS)
        RegCloseKey(busKey);
    else
        g_madeBus = true;
    m_deviceKey = bus + L"\\" + Utf8ToWide(device);

    HKEY key = nullptr;
    const std::wstring parameters = m_deviceKey + L"\\0000\\Device Parameters";
    const LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, parameters.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_SET_VALUE, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) throw std::runtime_error("cannot make the adapter key: " + std::to_string(rc));
    try {
        const std::wstring port = Utf8ToWide(portName);
        // The size of a REG_SZ value is in bytes and includes the ending zero: "COM7" takes (4 +
        // 1) * 2 = 10.
        SetValue(key, L"PortName", REG_SZ, port.c_str(), static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t)));
        if (latencyAsText) {
            const std::wstring text = std::to_wstring(latencyMs);
            SetValue(key, L"LatencyTimer", REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        } else {
            const DWORD value = latencyMs;
            SetValue(key, L"LatencyTimer", REG_DWORD, &value, sizeof value);
        }
    } catch (...) {
        // The destructor does not run when the constructor throws, so the handle and the
        // half-written device key are cleared here.
        RegCloseKey(key);
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, m_deviceKey.c_str());
        throw;
    }
    RegCloseKey(key);
}

CFtdiPortEntry::~CFtdiPortEntry()
{
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, m_deviceKey.c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, m_deviceKey.c_str());
    // Fails while another entry still has a device below it, as it should.
    if (g_madeBus && RegDeleteKeyW(HKEY_LOCAL_MACHINE, Utf8ToWide(kFtdiEnumKey).c_str()) == ERROR_SUCCESS)
        g_madeBus = false;
}

}  // namespace vantix::test
