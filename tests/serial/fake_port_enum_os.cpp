/*
 * Plays the Windows side of the port enumeration from memory: calls look up scripted data, then
 * either hand back a result or store an error code and return false, logging what happened on the
 * way. Device calls lead from a set handle to a record that carries a member index, and that index
 * selects the interface's path and properties. Registry calls turn a key handle back into its full
 * path and look it up in one flat map. Sets and keys draw handles from the same rising counter, so
 * a released handle is not reissued and its later use lands in problems.
 */
#include "serial/fake_port_enum_os.h"

#include <cstring>

namespace vantix::test {

namespace {

constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorInvalidData = 13;
constexpr uint32_t kErrorMoreData = 234;
constexpr size_t kRegTextChars = 127;  // what a 128-character buffer holds

uint32_t IndexOf(const SSetupRecord& record)
{
    // The member index travels in the first bytes of the opaque record. memcpy avoids any
    // alignment or aliasing demand on that buffer; RecordOf(1) comes back here as 1.
    uint32_t index = 0;
    std::memcpy(&index, record.bytes, sizeof index);
    return index;
}

SSetupRecord RecordOf(uint32_t index)
{
    SSetupRecord record;
    std::memcpy(record.bytes, &index, sizeof index);
    return record;
}

std::string Join(const std::string& parent, const std::string& child)
{
    // An empty parent stands for HKEY_LOCAL_MACHINE and adds no leading backslash, so the result
    // has the same form as the paths given to AddKey.
    return parent.empty() ? child : parent + "\\" + child;
}

const char* NameOf(DeviceProperty property)
{
    switch (property) {
    case DeviceProperty::FriendlyName: return "Friendly";
    case DeviceProperty::DeviceDesc: return "Desc";
    default: return "Location";
    }
}

}  // namespace

void CFakePortEnumOs::AddKey(const std::string& path)
{
    // Returning early keeps a name from entering its parent's subKeys twice, which RegEnumSubKey
    // would report as two subkeys.
    if (m_keys.count(path)) return;
    const size_t slash = path.rfind('\\');
    const std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Missing parents are made first, by recursion. "Enum\BIOS" enters "Enum" under "", then
    // "BIOS" under "Enum"; a top-level key stops the recursion.
    if (!parent.empty()) AddKey(parent);
    m_keys[parent].subKeys.push_back(name);
    m_keys[path];
}

void CFakePortEnumOs::SetValue(const std::string& keyPath, const std::string& name, const std::string& text)
{
    AddKey(keyPath);
    m_keys[keyPath].values.emplace_back(name, text);
}

void CFakePortEnumOs::FailOpen(const std::string& path, uint32_t code)
{
    // The key has to exist for its openError to count, because RegOpen reports a missing key with
    // code 2 before it looks at openError.
    AddKey(path);
    m_keys[path].openError = code;
}

void CFakePortEnumOs::FailSubKeyEnum(const std::string& path, SFakeFailure failure)
{
    AddKey(path);
    m_keys[path].enumFailure = failure;
}

bool CFakePortEnumOs::Fail(uint32_t code)
{
    m_lastError = code;
    return false;
}

bool CFakePortEnumOs::SetIsOpen(DevInfoSet set, const char* call)
{
    if (m_openSets.count(set)) return true;
    problems.push_back(std::string(call) + " on a set that is not open");
    return false;
}

// The returned pointer refers to the entry in m_openKeys and is valid until that key is closed.
// Null means the handle is unknown, and the misuse has already been logged.
const std::string* CFakePortEnumOs::PathOf(RegKey key, const char* call)
{
    static const std::string kLocalMachine;
    if (key == kRegLocalMachine) return &kLocalMachine;
    auto it = m_openKeys.find(key);
    if (it != m_openKeys.end()) return &it->second;
    problems.push_back(std::string(call) + " on a key that is not open");
    return nullptr;
}

bool CFakePortEnumOs::GetVersion(SOsVersion& out)
{
    if (!version) return Fail(versionError);
    out = *version;
    return true;
}

bool CFakePortEnumOs::GetComPortInterfaces(DevInfoSet& set)
{
    if (classDevsError) return Fail(*classDevsError);
    set = m_nextHandle++;
    m_openSets[set] = true;
    ++setsCreated;
    return true;
}

bool CFakePortEnumOs::EnumInterface(DevInfoSet set, uint32_t index, SSetupRecord& iface)
{
    if (!SetIsOpen(set, "EnumInterface")) return Fail(kErrorInvalidData);
    // Tested before the range check, so a script can also replace the normal end: with two
    // members, a failure at index 2 hides kErrorNoMoreItems.
    if (enumFailure && enumFailure->index == index) return Fail(enumFailure->code);
    if (index >= interfaces.size()) return Fail(kErrorNoMoreItems);
    iface = RecordOf(index);
    return true;
}

bool CFakePortEnumOs::GetInterfaceDetail(DevInfoSet set, const SSetupRecord& iface, size_t pathCapacity,
                                         size_t& pathNeeded, std::string& devicePath, SSetupRecord& device)
{
    if (!SetIsOpen(set, "GetInterfaceDetail")) return Fail(kErrorInvalidData);
    const uint32_t index = IndexOf(iface);
    detailCapacities.push_back(pathCapacity);
    // Calls are counted per member over the life of the fake, not per set. A second enumeration on
    // the same object therefore starts at call 2 for a member asked once before.
    const int call = ++m_detailCalls[index];
    if (detailFailure && detailFailure->index == index && call == 1) return Fail(detailFailure->code);
    if (detailRetryError && call == 2) return Fail(*detailRetryError);
    const std::string& path = interfaces.at(index).devicePath;
    // A path of exactly the capacity fits. With capacity 256, a path of 300 characters sets
    // pathNeeded to 300 and fails; the scripted failures above leave pathNeeded untouched.
    if (path.size() > pathCapacity) {
        pathNeeded = path.size();
        return Fail(kErrorInsufficientBuffer);
    }
    devicePath = path;
    device = RecordOf(index);
    return true;
}

bool CFakePortEnumOs::GetDeviceProperty(DevInfoSet set, const SSetupRecord& device, DeviceProperty property,
                                        std::string& value)
{
    if (!SetIsOpen(set, "GetDeviceProperty")) return Fail(kErrorInvalidData);
    const uint32_t index = IndexOf(device);
    // Logged before the value is checked, so attempts to read an unreadable property show up in
    // propertyReads too.
    propertyReads.push_back(std::to_string(index) + ":" + NameOf(property));
    const SFakeInterface& i = interfaces.at(index);
    const std::optional<std::string>& text = property == DeviceProperty::FriendlyName ? i.friendly
                                             : property == DeviceProperty::DeviceDesc ? i.desc
                                                                                      : i.location;
    if (!text) return Fail(kErrorInvalidData);
    value = *text;
    return true;
}

void CFakePortEnumOs::DestroyDeviceInfoList(DevInfoSet set)
{
    if (!SetIsOpen(set, "DestroyDeviceInfoList")) return;
    m_openSets.erase(set);
    ++setsDestroyed;
}

bool CFakePortEnumOs::RegOpen(RegKey parent, const std::string& subKey, RegKey& key)
{
    const std::string* parentPath = PathOf(parent, "RegOpen");
    if (!parentPath) return Fail(kErrorInvalidData);
    const std::string path = Join(*parentPath, subKey);
    auto it = m_keys.find(path);
    if (it == m_keys.end()) return Fail(kErrorFileNotFound);
    if (it->second.openError) return Fail(*it->second.openError);
    key = m_nextHandle++;
    m_openKeys[key] = path;
    // Reached only on success, so openedKeys can be compared with closedKeys; a failed open
    // appears in neither.
    openedKeys.push_back(path);
    return true;
}

bool CFakePortEnumOs::RegEnumSubKey(RegKey key, uint32_t index, std::string& name)
{
    const std::string* path = PathOf(key, "RegEnumSubKey");
    if (!path) return Fail(kErrorInvalidData);
    const SKey& k = m_keys.at(*path);
    if (k.enumFailure && k.enumFailure->index == index) return Fail(k.enumFailure->code);
    if (index >= k.subKeys.size()) return Fail(kErrorNoMoreItems);
    // A name of 127 characters still fits; 128 gives kErrorMoreData, and the name is not handed
    // out.
    if (k.subKeys[index].size() > kRegTextChars) return Fail(kErrorMoreData);
    name = k.subKeys[index];
    return true;
}

bool CFakePortEnumOs::RegQueryText(RegKey key, const std::string& valueName, std::string& text)
{
    const std::string* path = PathOf(key, "RegQueryText");
    if (!path) return Fail(kErrorInvalidData);
    for (const auto& [name, value] : m_keys.at(*path).values) {
        // Names are compared with exact case and the first match wins. SetValue appends, so
        // setting a name twice leaves the earlier text visible here.
        if (name != valueName) continue;
        if (value.size() > kRegTextChars) return Fail(kErrorMoreData);
        text = value;
        return true;
    }
    return Fail(kErrorFileNotFound);
}

bool CFakePortEnumOs::RegEnumTextValue(RegKey key, uint32_t index, std::string& name, std::string& text)
{
    const std::string* path = PathOf(key, "RegEnumTextValue");
    if (!path) return Fail(kErrorInvalidData);
    const auto& values = m_keys.at(*path).values;
    if (index >= values.size()) return Fail(kErrorNoMoreItems);
    name = values[index].first;
    text = values[index].second;
    return true;
}

void CFakePortEnumOs::RegClose(RegKey key)
{
    if (key == kRegLocalMachine) {
        problems.push_back("RegClose on HKEY_LOCAL_MACHINE");
        return;
    }
    const std::string* path = PathOf(key, "RegClose");
    if (!path) return;
    // The path is logged before the erase because it points into the entry being erased.
    closedKeys.push_back(*path);
    m_openKeys.erase(key);
}

}  // namespace vantix::test
