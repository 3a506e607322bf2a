#pragma once
// CFakePortEnumOs: a scripted Windows for the port enumeration. A test sets
// the version, the COM-port interfaces and a registry tree, optionally a
// failure at one step, and afterwards checks what was opened and released.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "serial/port_enum_os.h"

namespace vantix::test {

struct SFakeInterface {
    std::string devicePath;
    std::optional<std::string> friendly;  // nullopt: the property cannot be read
    std::optional<std::string> desc;
    std::optional<std::string> location;
};

// A call that fails with `code` at member or subkey index `index`.
struct SFakeFailure {
    uint32_t index = 0;
    uint32_t code = 0;
};

class CFakePortEnumOs : public IPortEnumOs {
public:
    // ---- the script
    std::optional<SOsVersion> version = SOsVersion{10, kPlatformWin32Nt};  // nullopt: the query fails
    uint32_t versionError = 0;
    std::optional<uint32_t> classDevsError;  // set: no device information set
    std::vector<SFakeInterface> interfaces;
    std::optional<SFakeFailure> enumFailure;
    std::optional<SFakeFailure> detailFailure;       // the first detail call for that member fails
    std::optional<uint32_t> detailRetryError;        // the second call (at the needed size) fails

    // Registry below HKEY_LOCAL_MACHINE; paths like "Enum\\BIOS\\*PNP0501\\0000".
    // Adding a key adds its missing parents; subkeys and values keep the order added.
    void AddKey(const std::string& path);
    void SetValue(const std::string& keyPath, const std::string& name, const std::string& text);
    void FailOpen(const std::string& path, uint32_t code = 5);
    void FailSubKeyEnum(const std::string& path, SFakeFailure failure);

    // ---- what happened
    size_t OpenCount() const { return m_openKeys.size() + m_openSets.size(); }
    std::vector<std::string> openedKeys;   // every key opened, in order
    std::vector<std::string> closedKeys;   // every key closed, in order
    int setsCreated = 0;
    int setsDestroyed = 0;
    std::vector<size_t> detailCapacities;  // path capacity of each detail call
    std::vector<std::string> propertyReads;  // "index:Friendly" ...
    std::vector<std::string> problems;       // misuse: unknown or closed handles

    // ---- IPortEnumOs
    bool GetVersion(SOsVersion& out) override;
    uint32_t LastError() override { return m_lastError; }
    bool GetComPortInterfaces(DevInfoSet& set) override;
    bool EnumInterface(DevInfoSet set, uint32_t index, SSetupRecord& iface) override;
    bool GetInterfaceDetail(DevInfoSet set, const SSetupRecord& iface, size_t pathCapacity, size_t& pathNeeded,
                            std::string& devicePath, SSetupRecord& device) override;
    bool GetDeviceProperty(DevInfoSet set, const SSetupRecord& device, DeviceProperty property,
                           std::string& value) override;
    void DestroyDeviceInfoList(DevInfoSet set) override;
    bool RegOpen(RegKey parent, const std::string& subKey, RegKey& key) override;
    bool RegEnumSubKey(RegKey key, uint32_t index, std::string& name) override;
    bool RegQueryText(RegKey key, const std::string& valueName, std::string& text) override;
    bool RegEnumTextValue(RegKey key, uint32_t index, std::string& name, std::string& text) override;
    void RegClose(RegKey key) override;

private:
    struct SKey {
        std::vector<std::string> subKeys;
        std::vector<std::pair<std::string, std::string>> values;
        std::optional<uint32_t> openError;
        std::optional<SFakeFailure> enumFailure;
    };

    bool Fail(uint32_t code);
    bool SetIsOpen(DevInfoSet set, const char* call);
    const std::string* PathOf(RegKey key, const char* call);

    std::map<std::string, SKey> m_keys;  // by full path; "" is HKLM itself
    std::map<RegKey, std::string> m_openKeys;
    std::map<DevInfoSet, bool> m_openSets;
    std::map<uint32_t, int> m_detailCalls;
    uintptr_t m_nextHandle = 0x1000;
    uint32_t m_lastError = 0;
};

}  // namespace vantix::test
