// The port enumeration's Windows operations: SetupAPI and the registry, W APIs.

#include "serial/port_enum_os_win32.h"

#include <windows.h>
#include <setupapi.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "win32/utf16_win32.h"

namespace vantix {

namespace {

// GUID_DEVINTERFACE_COMPORT, spelled out to spare the initguid dance.
const GUID kComPortInterfaceClass = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};

// Room for names and texts of up to 127 characters, as the enumeration expects.
constexpr DWORD kRegTextChars = 128;
constexpr DWORD kPropertyChars = 256;

// ToRecord and FromRecord copy these structures byte for byte, so each must fit the record. On
// 64-bit Windows both take 32 bytes and fill it exactly.
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) <= sizeof(SSetupRecord::bytes));
static_assert(sizeof(SP_DEVINFO_DATA) <= sizeof(SSetupRecord::bytes));

// Copies the bytes out rather than casting the pointer, which keeps clear of aliasing rules. T
// must be the type that ToRecord stored; nothing in the record tells which one it holds.
template <typename T>
T FromRecord(const SSetupRecord& record)
{
    T value;
    std::memcpy(&value, record.bytes, sizeof value);
    return value;
}

template <typename T>
void ToRecord(const T& value, SSetupRecord& record)
{
    record = SSetupRecord{};
    std::memcpy(record.bytes, &value, sizeof value);
}

HDEVINFO SetOf(DevInfoSet set) { return reinterpret_cast<HDEVINFO>(set); }

HKEY KeyOf(RegKey key) { return key == kRegLocalMachine ? HKEY_LOCAL_MACHINE : reinterpret_cast<HKEY>(key); }

// Registry and property data need not end in a zero; stop at the first one or at the end.
std::string TextOf(const wchar_t* data, size_t maxChars)
{
    size_t n = 0;
    while (n < maxChars && data[n] != L'\0') ++n;
    return WideToUtf8(std::wstring_view(data, n));
}

// Each operation returns true with its outputs filled in, or passes the Windows error code through
// Failed, which keeps it for LastError and returns false. The code is kept in a member because the
// registry functions return their error and do not promise to set GetLastError. A success does not
// clear it, so LastError means something only right after a false.
class CWin32PortEnumOs : public IPortEnumOs {
public:
    bool GetVersion(SOsVersion& version) override
    {
        OSVERSIONINFOW info{};
        info.dwOSVersionInfoSize = sizeof info;
        if (!GetVersionExW(&info)) return Failed(GetLastError());
        // From Windows 8.1 on, a program whose manifest does not name the running version is told
        // 6.2, so `major` can be 6 on a newer system.
        version.major = info.dwMajorVersion;
        version.platformId = info.dwPlatformId;
        return true;
    }

    uint32_t LastError() override { return m_lastError; }

    bool GetComPortInterfaces(DevInfoSet& set) override
    {
        HDEVINFO h = SetupDiGetClassDevsW(&kComPortInterfaceClass, nullptr, nullptr,
                                          DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        // Failure is INVALID_HANDLE_VALUE here, not null. A set without any ports is still a
        // success; the caller owns it and must hand it to DestroyDeviceInfoList.
        if (h == INVALID_HANDLE_VALUE) return Failed(GetLastError());
        set = reinterpret_cast<DevInfoSet>(h);
        return true;
    }

    bool EnumInterface(DevInfoSet set, uint32_t index, SSetupRecord& iface) override
    {
        SP_DEVICE_INTERFACE_DATA data{};
        // SetupAPI rejects the structure unless cbSize is filled in. The size travels inside the
        // record, so GetInterfaceDetail need not set it again.
        data.cbSize = sizeof data;
        if (!SetupDiEnumDeviceInterfaces(SetOf(set), nullptr, &kComPortInterfaceClass, index, &data))
            return Failed(GetLastError());
        ToRecord(data, iface);
        return true;
    }

    bool GetInterfaceDetail(DevInfoSet set, const SSetupRecord& iface, size_t pathCapacity, size_t& pathNeeded,
                            std::string& devicePath, SSetupRecord& device) override
    {
        constexpr size_t kHeader = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath);
        // One character more than the capacity, for the terminating zero: with a header of 4
        // bytes, a capacity of 10 gives 4 + 11 * 2 = 26 bytes. The API takes the size as a DWORD,
        // hence the limit check below.
        const size_t bytes = kHeader + (pathCapacity + 1) * sizeof(wchar_t);
        if (bytes > MAXDWORD) return Failed(ERROR_NOT_ENOUGH_MEMORY);
        // Whole structures, so that the buffer is aligned for the header.
        std::vector<SP_DEVICE_INTERFACE_DETAIL_DATA_W> buffer(bytes / sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) + 1);
        auto* detail = buffer.data();
        // The API wants the size of the fixed structure here, not of the whole buffer; the
        // buffer's size goes in as a separate argument.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        SP_DEVICE_INTERFACE_DATA ifaceData = FromRecord<SP_DEVICE_INTERFACE_DATA>(iface);
        SP_DEVINFO_DATA info{};
        info.cbSize = sizeof info;
        DWORD required = 0;
        if (!SetupDiGetDeviceInterfaceDetailW(SetOf(set), &ifaceData, detail, static_cast<DWORD>(bytes), &required,
                                              &info)) {
            const DWORD error = GetLastError();
            // Only this error sets `pathNeeded`. A path of 10 characters needs 26 bytes, which
            // gives (26 - 4) / 2 = 11, so a second call with that capacity has room to spare.
            if (error == ERROR_INSUFFICIENT_BUFFER && required > kHeader)
                pathNeeded = (required - kHeader) / sizeof(wchar_t);  // counts the terminating zero: ample
            return Failed(error);
        }
        devicePath = TextOf(detail->DevicePath, pathCapacity + 1);
        ToRecord(info, device);
        return true;
    }

    bool GetDeviceProperty(DevInfoSet set, const SSetupRecord& device, DeviceProperty property,
                           std::string& value) override
    {
        DWORD code = SPDRP_FRIENDLYNAME;
        if (property == DeviceProperty::DeviceDesc) code = SPDRP_DEVICEDESC;
        if (property == DeviceProperty::LocationInformation) code = SPDRP_LOCATION_INFORMATION;
        SP_DEVINFO_DATA info = FromRecord<SP_DEVINFO_DATA>(device);
        // The call is offered 510 of the 512 bytes, so the last character stays zero even when the
        // data has no terminator. A longer property fails and leaves `value` untouched.
        wchar_t text[kPropertyChars] = {};
        if (!SetupDiGetDeviceRegistryPropertyW(SetOf(set), &info, code, nullptr, reinterpret_cast<BYTE*>(text),
                                               sizeof text - sizeof(wchar_t), nullptr))
            return Failed(GetLastError());
        value = TextOf(text, kPropertyChars);
        return true;
    }

    void DestroyDeviceInfoList(DevInfoSet set) override { SetupDiDestroyDeviceInfoList(SetOf(set)); }

    bool RegOpen(RegKey parent, const std::string& subKey, RegKey& key) override
    {
        HKEY h = nullptr;
        const LONG rc = RegOpenKeyExW(KeyOf(parent), Utf8ToWide(subKey).c_str(), 0, KEY_READ, &h);
        if (rc != ERROR_SUCCESS) return Failed(static_cast<DWORD>(rc));
        // The caller now owns the key and must pass it to RegClose; on failure `key` is left as it
        // was.
        key = reinterpret_cast<RegKey>(h);
        return true;
    }

    bool RegEnumSubKey(RegKey key, uint32_t index, std::string& name) override
    {
        wchar_t text[kRegTextChars] = {};
        // On the way in the count includes the terminating zero, so 128 admits 127 characters; on
        // the way out it leaves the zero out. Past the last subkey the call returns
        // ERROR_NO_MORE_ITEMS.
        DWORD chars = kRegTextChars;
        const LONG rc = RegEnumKeyExW(KeyOf(key), index, text, &chars, nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS) return Failed(static_cast<DWORD>(rc));
        name = TextOf(text, chars);
        return true;
    }

    bool RegQueryText(RegKey key, const std::string& valueName, std::string& text) override
    {
        wchar_t data[kRegTextChars] = {};
        // This count is in bytes, unlike the one in RegEnumSubKey: 254, which includes a
        // terminator if the value was stored with one.
        DWORD bytes = sizeof data - sizeof(wchar_t);
        const LONG rc = RegQueryValueExW(KeyOf(key), Utf8ToWide(valueName).c_str(), nullptr, nullptr,
                                         reinterpret_cast<BYTE*>(data), &bytes);
        if (rc != ERROR_SUCCESS) return Failed(static_cast<DWORD>(rc));
        text = TextOf(data, bytes / sizeof(wchar_t));
        return true;
    }

    bool RegEnumTextValue(RegKey key, uint32_t index, std::string& name, std::string& text) override
    {
        // Asks the key for its longest name and largest data first, so that a big entry does not
        // end the enumeration early. The name length comes without its terminating zero, hence the
        // + 1; the + 1 on the data also makes room for an odd last byte, and keeps the buffer from
        // being empty.
        DWORD maxNameChars = 0, maxDataBytes = 0;
        LONG rc = RegQueryInfoKeyW(KeyOf(key), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   &maxNameChars, &maxDataBytes, nullptr, nullptr);
        if (rc != ERROR_SUCCESS) return Failed(static_cast<DWORD>(rc));
        std::vector<wchar_t> nameBuffer(maxNameChars + 1);
        std::vector<wchar_t> data(maxDataBytes / sizeof(wchar_t) + 1);
        DWORD nameChars = static_cast<DWORD>(nameBuffer.size());
        DWORD dataBytes = maxDataBytes;
        DWORD type = 0;
        rc = RegEnumValueW(KeyOf(key), index, nameBuffer.data(), &nameChars, nullptr, &type,
                           reinterpret_cast<BYTE*>(data.data()), &dataBytes);
        if (rc != ERROR_SUCCESS) return Failed(static_cast<DWORD>(rc));
        name = TextOf(nameBuffer.data(), nameChars);
        // Other types, REG_EXPAND_SZ among them, give an empty text but still return true, so that
        // a caller can step on to the next index.
        text = type == REG_SZ ? TextOf(data.data(), dataBytes / sizeof(wchar_t)) : std::string();
        return true;
    }

    void RegClose(RegKey key) override { RegCloseKey(KeyOf(key)); }

private:
    bool Failed(DWORD error)
    {
        m_lastError = error;
        return false;
    }

    uint32_t m_lastError = 0;
};

}  // namespace

std::unique_ptr<IPortEnumOs> MakeWin32PortEnumOs() { return std::make_unique<CWin32PortEnumOs>(); }

}  // namespace vantix
