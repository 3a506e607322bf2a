// The port enumeration's Windows operations: SetupAPI and the registry, W APIs.

#include "serial/port_enum_os_win32.h"

#include <windows.h>
#include <setupapi.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <vector>

#include "win32/reg_key.h"
#include "win32/utf16_win32.h"

namespace vantix {

namespace {

// GUID_DEVINTERFACE_COMPORT, spelled out to spare the initguid dance.
const GUID kComPortInterfaceClass = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};

// Room for names and texts of up to 127 characters, as the enumeration expects.
constexpr DWORD kRegTextChars = 128;
// 127 UTF-16 units of two bytes, 254 bytes: the limit for a value's data. The 128 above also
// counts a closing zero.
constexpr DWORD kRegTextBytes = (kRegTextChars - 1) * sizeof(wchar_t);
constexpr DWORD kPropertyChars = 256;

// The structures travel through the interface as raw bytes. In a 64-bit build both take exactly
// the 32 bytes a record has, so there is no room to spare.
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) <= sizeof(SSetupRecord::bytes));
static_assert(sizeof(SP_DEVINFO_DATA) <= sizeof(SSetupRecord::bytes));

// Copies the bytes out instead of casting the pointer, which keeps clear of aliasing rules. T must
// be the type ToRecord put in: the record does not say what it holds.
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
    // Cleared first, so that bytes beyond a smaller structure are zero and not left from an
    // earlier use.
    record = SSetupRecord{};
    std::memcpy(record.bytes, &value, sizeof value);
}

HDEVINFO SetOf(DevInfoSet set) { return reinterpret_cast<HDEVINFO>(set); }

// Device paths and property data need not end in a zero; stop at the first one or at the end.
std::string TextOf(const wchar_t* data, size_t maxChars)
{
    // The bound is tested before the character is read, so data without a zero is never read past
    // maxChars.
    size_t n = 0;
    while (n < maxChars && data[n] != L'\0') ++n;
    return WideToUtf8(std::wstring_view(data, n));
}

// Each operation returns false on failure and leaves its code in m_lastError. Device sets go out
// as bare handles that the caller must give back through DestroyDeviceInfoList, while registry
// keys stay owned by m_keys and the caller holds only their handle values.
class CWin32PortEnumOs : public IPortEnumOs {
public:
    bool GetVersion(SOsVersion& version) override
    {
        OSVERSIONINFOW info{};
        // Windows tells the structure's version by this size and fails the call without it; the
        // cbSize fields below serve the same purpose.
        info.dwOSVersionInfoSize = sizeof info;
        if (!GetVersionExW(&info)) return Failed(GetLastError());
        version.major = info.dwMajorVersion;
        version.platformId = info.dwPlatformId;
        return true;
    }

    uint32_t LastError() override { return m_lastError; }

    bool GetComPortInterfaces(DevInfoSet& set) override
    {
        HDEVINFO h = SetupDiGetClassDevsW(&kComPortInterfaceClass, nullptr, nullptr,
                                          DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        // This call reports failure with INVALID_HANDLE_VALUE, not null, so a null test would miss
        // it.
        if (h == INVALID_HANDLE_VALUE) return Failed(GetLastError());
        set = reinterpret_cast<DevInfoSet>(h);
        return true;
    }

    bool EnumInterface(DevInfoSet set, uint32_t index, SSetupRecord& iface) override
    {
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof data;
        // Running past the last interface also lands here, with ERROR_NO_MORE_ITEMS as the code;
        // the caller tells the end from a real failure by LastError.
        if (!SetupDiEnumDeviceInterfaces(SetOf(set), nullptr, &kComPortInterfaceClass, index, &data))
            return Failed(GetLastError());
        ToRecord(data, iface);
        return true;
    }

    bool GetInterfaceDetail(DevInfoSet set, const SSetupRecord& iface, size_t pathCapacity, size_t& pathNeeded,
                            std::string& devicePath, SSetupRecord& device) override
    {
        constexpr size_t kHeader = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath);
        // The fixed part, the path and its closing zero: a capacity of 100 gives 4 + 101 * 2 = 206
        // bytes.
        const size_t bytes = kHeader + (pathCapacity + 1) * sizeof(wchar_t);
        // The API takes the size as a DWORD; a larger one would be cut by the cast below.
        if (bytes > MAXDWORD) return Failed(ERROR_NOT_ENOUGH_MEMORY);
        // Whole structures, so that the buffer is aligned for the header.
        std::vector<SP_DEVICE_INTERFACE_DETAIL_DATA_W> buffer(bytes / sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) + 1);
        auto* detail = buffer.data();
        // The size of the fixed structure, not of the buffer, which is passed separately; the API
        // refuses other values.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        SP_DEVICE_INTERFACE_DATA ifaceData = FromRecord<SP_DEVICE_INTERFACE_DATA>(iface);
        SP_DEVINFO_DATA info{};
        info.cbSize = sizeof info;
        DWORD required = 0;
        if (!SetupDiGetDeviceInterfaceDetailW(SetOf(set), &ifaceData, detail, static_cast<DWORD>(bytes), &required,
                                              &info)) {
            const DWORD error = GetLastError();
            // Only a short buffer sets pathNeeded. If 206 bytes are required, it becomes (206 - 4)
            // / 2 = 101, and a second call with that capacity has room.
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
        // Zeroed and offered to the API one character short, so the last one stays zero. A
        // property that needs more than 510 bytes fails instead of being cut.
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
        CRegKey opened;
        const LONG rc = opened.Open(parent == kRegLocalMachine ? HKEY_LOCAL_MACHINE : KeyOf(parent).Get(), subKey);
        // Registry functions return their error code rather than setting the thread's last error,
        // so rc is what gets recorded.
        if (rc != ERROR_SUCCESS) return Failed(static_cast<DWORD>(rc));
        // The handle is read before the move, after which `opened` no longer owns it.
        key = reinterpret_cast<RegKey>(opened.Get());
        m_keys[key] = std::move(opened);
        return true;
    }

    bool RegEnumSubKey(RegKey key, uint32_t index, std::string& name) override
    {
        const LONG rc = KeyOf(key).EnumSubKey(index, name, kRegTextChars);
        // Failed returns false, so the end of the list and an error look alike here; only
        // LastError tells them apart.
        return rc == ERROR_SUCCESS || Failed(static_cast<DWORD>(rc));
    }

    bool RegQueryText(RegKey key, const std::string& valueName, std::string& text) override
    {
        SRegValue value;
        const LONG rc = KeyOf(key).QueryValue(valueName, value, kRegTextBytes);
        if (rc != ERROR_SUCCESS) return Failed(static_cast<DWORD>(rc));
        text = value.Text();
        return true;
    }

    bool RegEnumTextValue(RegKey key, uint32_t index, std::string& name, std::string& text) override
    {
        SRegValue value;
        const LONG rc = KeyOf(key).EnumValue(index, name, value);
        if (rc != ERROR_SUCCESS) return Failed(static_cast<DWORD>(rc));
        // A value of another type still succeeds, with its name and an empty text, so an
        // enumeration can step over it and go on.
        text = value.type == REG_SZ ? value.Text() : std::string();
        return true;
    }

    // Erasing the entry destroys the CRegKey that owns the handle. A handle not in the map,
    // kRegLocalMachine among them, is ignored.
    void RegClose(RegKey key) override { m_keys.erase(key); }

private:
    // Keeps the code at once, because later system calls may overwrite the thread's last error.
    // The constant false lets a method record and return in one statement.
    bool Failed(DWORD error)
    {
        m_lastError = error;
        return false;
    }

    // The key a handle names; a closed one for a handle this object did not open.
    const CRegKey& KeyOf(RegKey key) const
    {
        // Static because a reference is returned; a local object would be gone by the time the
        // caller used it.
        static const CRegKey kNone;
        const auto found = m_keys.find(key);
        return found == m_keys.end() ? kNone : found->second;
    }

    // A success does not reset it, so it means something only right after a call that returned
    // false.
    uint32_t m_lastError = 0;
    // The keys opened and not yet closed, by the handles handed out for them.
    std::map<RegKey, CRegKey> m_keys;
};

}  // namespace

std::unique_ptr<IPortEnumOs> MakeWin32PortEnumOs() { return std::make_unique<CWin32PortEnumOs>(); }

}  // namespace vantix
