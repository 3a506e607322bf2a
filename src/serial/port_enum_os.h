#pragma once
// IPortEnumOs: the few Windows operations the port enumeration needs, one
// call each, so that the enumeration itself is plain C++ that builds and is
// tested anywhere. port_enum_os_win32.cpp fills it in with SetupAPI and the
// registry; the tests drive the enumeration with a scripted fake.
// Texts are UTF-8 on this side.

#include <cstdint>
#include <string>

namespace vantix {

// Windows error codes the enumeration tells apart.
inline constexpr uint32_t kErrorInsufficientBuffer = 122;
inline constexpr uint32_t kErrorNoMoreItems = 259;

// The platform identifier of the NT line (VER_PLATFORM_WIN32_NT).
inline constexpr uint32_t kPlatformWin32Nt = 2;

struct SOsVersion {
    uint32_t major = 0;
    uint32_t platformId = 0;
};

// A device information set, as the OS layer handed it out.
using DevInfoSet = std::uintptr_t;

// The setup interface's record of one interface or one device, kept opaque:
// only the OS layer that filled it in reads it.
struct SSetupRecord {
    alignas(8) unsigned char bytes[32] = {};
};

enum class DeviceProperty { FriendlyName, DeviceDesc, LocationInformation };

// An open registry key; kRegLocalMachine stands for HKEY_LOCAL_MACHINE.
using RegKey = std::uintptr_t;
inline constexpr RegKey kRegLocalMachine = 0;

class IPortEnumOs {
public:
    virtual ~IPortEnumOs() = default;

    // GetVersionEx. False on failure.
    virtual bool GetVersion(SOsVersion& version) = 0;
    // GetLastError: the code of the last failed call of this interface.
    virtual uint32_t LastError() = 0;

    // SetupDiGetClassDevs for the COM-port interface class, present devices only.
    virtual bool GetComPortInterfaces(DevInfoSet& set) = 0;
    // SetupDiEnumDeviceInterfaces at member index `index`; at the end it
    // fails with kErrorNoMoreItems.
    virtual bool EnumInterface(DevInfoSet set, uint32_t index, SSetupRecord& iface) = 0;
    // SetupDiGetDeviceInterfaceDetail into a buffer with room for a device
    // path of `pathCapacity` characters. When the path is longer it fails
    // with kErrorInsufficientBuffer and sets `pathNeeded` to its length.
    virtual bool GetInterfaceDetail(DevInfoSet set, const SSetupRecord& iface, size_t pathCapacity,
                                    size_t& pathNeeded, std::string& devicePath, SSetupRecord& device) = 0;
    // SetupDiGetDeviceRegistryProperty as text.
    virtual bool GetDeviceProperty(DevInfoSet set, const SSetupRecord& device, DeviceProperty property,
                                   std::string& value) = 0;
    // SetupDiDestroyDeviceInfoList.
    virtual void DestroyDeviceInfoList(DevInfoSet set) = 0;

    // RegOpenKeyEx for reading.
    virtual bool RegOpen(RegKey parent, const std::string& subKey, RegKey& key) = 0;
    // RegEnumKeyEx: the name of subkey `index`; fails at the end and for a
    // name longer than 127 characters.
    virtual bool RegEnumSubKey(RegKey key, uint32_t index, std::string& name) = 0;
    // RegQueryValueEx of a value as text; fails for a missing value and for
    // one longer than 127 characters.
    virtual bool RegQueryText(RegKey key, const std::string& valueName, std::string& text) = 0;
    // RegEnumValue: name and text of value `index`; `text` is empty for a
    // value that is no text. Fails at the end.
    virtual bool RegEnumTextValue(RegKey key, uint32_t index, std::string& name, std::string& text) = 0;
    // RegCloseKey.
    virtual void RegClose(RegKey key) = 0;
};

}  // namespace vantix
