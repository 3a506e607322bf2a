/*
 * The constructor writes one string value under the SERIALCOMM key, creating the key if it is
 * absent, and the destructor deletes that value again by the device name it kept. The key itself
 * is left in place.
 */
#include "support/serial_comm_entry_win32.h"

#include <windows.h>

#include <stdexcept>

#include "win32/utf16_win32.h"

namespace vantix::test {

namespace {

constexpr const wchar_t* kSerialCommKey = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";

}  // namespace

CSerialCommEntry::CSerialCommEntry(const std::string& deviceName, const std::string& portName)
    : m_deviceName(deviceName)
{
    HKEY key = nullptr;
    // HARDWARE lives in memory only, so a key made below it must be volatile too.
    LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSerialCommKey, 0, nullptr, REG_OPTION_VOLATILE, KEY_SET_VALUE,
                              nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) throw std::runtime_error("cannot open SERIALCOMM: " + std::to_string(rc));
    // Kept in a variable because both its pointer and its length are used. The size is in bytes
    // with the terminator: "COM20" gives (5 + 1) * 2 = 12.
    const std::wstring port = Utf8ToWide(portName);
    rc = RegSetValueExW(key, Utf8ToWide(deviceName).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                        static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t)));
    // Closed before the check, so a throw does not leave the key open.
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) throw std::runtime_error("cannot add to SERIALCOMM: " + std::to_string(rc));
}

CSerialCommEntry::~CSerialCommEntry()
{
    HKEY key = nullptr;
    // A destructor should not throw, so a key that cannot be opened is passed over silently.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSerialCommKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    RegDeleteValueW(key, Utf8ToWide(m_deviceName).c_str());
    RegCloseKey(key);
}

}  // namespace vantix::test
