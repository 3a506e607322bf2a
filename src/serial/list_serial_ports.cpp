/*
 * Builds the list of serial ports through IPortEnumOs, with one of three strategies picked by
 * ListSerialPorts. Each strategy appends partly filled records to the shared list, and
 * ApplyDefaults completes them at the end. The interface strategy is followed by the SERIALCOMM
 * values, which add just the ports not yet listed. Failures travel as CPortListError, so sets and
 * keys are held by owner objects whose destructors release them while the exception passes.
 */
#include "serial/list_serial_ports.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace vantix {

namespace {

// Device paths up to this long fit the first try (the classic 261-byte
// detail buffer); a longer one is fetched again at the size it needs.
constexpr size_t kDevicePathChars = 256;

constexpr const char* kSerialCommKey = "HARDWARE\\DEVICEMAP\\SERIALCOMM";

[[noreturn]] void RaiseWithCode(const char* what, uint32_t code)
{
    // snprintf cuts a longer text to fit. The code is printed in hexadecimal: 122 appears as
    // err=7a.
    char text[96];
    std::snprintf(text, sizeof text, "%s (err=%lx)", what, static_cast<unsigned long>(code));
    throw CPortListError(text);
}

// Releases the device information set however the enumeration ends.
class CDevInfoSetOwner {
public:
    CDevInfoSetOwner(IPortEnumOs& os, DevInfoSet set) : m_os(os), m_set(set) {}
    ~CDevInfoSetOwner() { m_os.DestroyDeviceInfoList(m_set); }
    // A copy would destroy the same set a second time.
    CDevInfoSetOwner(const CDevInfoSetOwner&) = delete;
    CDevInfoSetOwner& operator=(const CDevInfoSetOwner&) = delete;
    DevInfoSet Get() const { return m_set; }

private:
    IPortEnumOs& m_os;
    DevInfoSet m_set;
};

// Closes a registry key however the scan ends.
class CRegKeyOwner {
public:
    explicit CRegKeyOwner(IPortEnumOs& os) : m_os(os) {}
    ~CRegKeyOwner()
    {
        // After a failed Open there is no key to close.
        if (m_open) m_os.RegClose(m_key);
    }
    CRegKeyOwner(const CRegKeyOwner&) = delete;
    CRegKeyOwner& operator=(const CRegKeyOwner&) = delete;

    bool Open(RegKey parent, const std::string& subKey)
    {
        // One owner holds one key: a second Open would overwrite m_key without closing the first,
        // so the loops below construct a new owner for each key.
        m_open = m_os.RegOpen(parent, subKey, m_key);
        return m_open;
    }
    RegKey Get() const { return m_key; }

private:
    IPortEnumOs& m_os;
    RegKey m_key = 0;
    bool m_open = false;
};

std::string DevicePathOf(const std::string& portName) { return "\\\\.\\" + portName; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

std::string GetDevicePath(IPortEnumOs& os, DevInfoSet set, const SSetupRecord& iface, SSetupRecord& device)
{
    std::string path;
    size_t needed = 0;
    if (os.GetInterfaceDetail(set, iface, kDevicePathChars, needed, path, device)) return path;
    uint32_t error = os.LastError();
    // A second try makes sense only with a larger buffer: if needed comes back as 300, the call is
    // repeated with 300 instead of 256. If that fails too, its own error replaces the first.
    if (error == kErrorInsufficientBuffer && needed > kDevicePathChars) {
        if (os.GetInterfaceDetail(set, iface, needed, needed, path, device)) return path;
        error = os.LastError();
    }
    RaiseWithCode("SetupDiGetDeviceInterfaceDetail failed.", error);
}

bool IsListed(const std::vector<SSerInfo>& list, const std::string& portName)
{
    // Records from the interface strategy have an empty strPort and carry the port name only in
    // the friendly name, so both are compared.
    return std::any_of(list.begin(), list.end(), [&](const SSerInfo& r) {
        return EqualsIgnoringCase(r.strPort, portName) ||
               EqualsIgnoringCase(ComPortInFriendlyName(r.strFriendly), portName);
    });
}

// Virtual ports and some drivers never register a COM-port interface; they
// are only in the system's standard list of serial ports (Wine's ports too).
// Missing or unreadable, that list adds nothing.
void AddSerialCommPorts(std::vector<SSerInfo>& list, IPortEnumOs& os)
{
    CRegKeyOwner key(os);
    if (!key.Open(kRegLocalMachine, kSerialCommKey)) return;
    std::string deviceName, portName;
    for (uint32_t index = 0; os.RegEnumTextValue(key.Get(), index, deviceName, portName); ++index) {
        if (portName.empty() || IsListed(list, portName)) continue;
        // A value named X that holds COM5 gets the friendly name "X (COM5)", which ApplyDefaults
        // later shortens to the description "X".
        list.push_back({DevicePathOf(portName), portName, deviceName + " (" + portName + ")", false, ""});
    }
}

void ListPortsByInterface(std::vector<SSerInfo>& list, IPortEnumOs& os)
{
    {
        DevInfoSet raw = 0;
        if (!os.GetComPortInterfaces(raw)) RaiseWithCode("SetupDiGetClassDevs failed.", os.LastError());
        // Owned only once the call has succeeded. The enclosing block releases the set before the
        // SERIALCOMM scan starts.
        CDevInfoSetOwner set(os, raw);
        for (uint32_t index = 0;; ++index) {
            SSetupRecord iface;
            if (!os.EnumInterface(set.Get(), index, iface)) {
                const uint32_t error = os.LastError();
                // Only this code means the end of the list; another error must not pass for a
                // complete enumeration.
                if (error == kErrorNoMoreItems) break;
                RaiseWithCode("SetupDiEnumDeviceInterfaces failed.", error);
            }
            SSetupRecord device;
            // Must come before the property reads: it also fills `device`, which they use to name
            // the device.
            std::string path = GetDevicePath(os, set.Get(), iface, device);
            std::string friendly, desc, location;
            const bool named = os.GetDeviceProperty(set.Get(), device, DeviceProperty::FriendlyName, friendly) &&
                               os.GetDeviceProperty(set.Get(), device, DeviceProperty::DeviceDesc, desc);
            // A missing location does not drop the port; it just leaves it not marked as USB.
            const bool usb =
                os.GetDeviceProperty(set.Get(), device, DeviceProperty::LocationInformation, location) &&
                location.starts_with("USB");
            // An interface lacking either text is left out here, but AddSerialCommPorts can still
            // add its port, as IsListed will not find it.
            if (named) list.push_back({std::move(path), "", std::move(friendly), usb, std::move(desc)});
        }
    }
    AddSerialCommPorts(list, os);
}

// NT 4 has no way to ask; every name a user could have is offered.
void ListPortsFixed(std::vector<SSerInfo>& list)
{
    // None of these names is checked for a real port. The friendly name stays empty until
    // ApplyDefaults copies the port name into it.
    for (int n = 1; n <= 16; ++n) {
        SSerInfo record;
        record.strPort = "COM" + std::to_string(n);
        record.strPath = DevicePathOf(record.strPort);
        list.push_back(std::move(record));
    }
}

// One device key: its instances that name a port. A port seen again keeps
// the place of its first sighting and takes the contents of the last.
void ScanPortKeys(IPortEnumOs& os, RegKey deviceKey, bool usb, std::vector<SSerInfo>& list)
{
    std::string instance;
    for (uint32_t index = 0; os.RegEnumSubKey(deviceKey, index, instance); ++index) {
        CRegKeyOwner instanceKey(os);
        if (!instanceKey.Open(deviceKey, instance))
            throw CPortListError("Could not read from HKLM\\Enum\\...\\" + instance);
        SSerInfo record;
        if (!os.RegQueryText(instanceKey.Get(), "PORTNAME", record.strPort)) continue;
        // Cleared on failure so that ApplyDefaults sees an empty text and puts in the port name.
        if (!os.RegQueryText(instanceKey.Get(), "FRIENDLYNAME", record.strFriendly)) record.strFriendly.clear();
        record.strPath = DevicePathOf(record.strPort);
        record.bUsb = usb;
        // The search covers the whole list, so a port is also matched across device keys and
        // enumerators. Unlike IsListed, it is case-sensitive.
        auto same = std::find_if(list.begin(), list.end(),
                                 [&](const SSerInfo& r) { return r.strPort == record.strPort; });
        if (same != list.end())
            *same = std::move(record);
        else
            list.push_back(std::move(record));
    }
}

void ListPortsByRegistry(std::vector<SSerInfo>& list, IPortEnumOs& os)
{
    CRegKeyOwner enumKey(os);
    if (!enumKey.Open(kRegLocalMachine, "Enum")) throw CPortListError("Could not read from HKLM\\Enum");
    std::string enumerator;
    // The tree has three levels: enumerator, device, instance. A key that is enumerated but cannot
    // be opened ends the whole listing with an exception.
    for (uint32_t i = 0; os.RegEnumSubKey(enumKey.Get(), i, enumerator); ++i) {
        CRegKeyOwner enumeratorKey(os);
        if (!enumeratorKey.Open(enumKey.Get(), enumerator))
            throw CPortListError("Could not read from HKLM\\Enum\\" + enumerator);
        const bool usb = enumerator == "USBPORTS";
        std::string deviceId;
        for (uint32_t j = 0; os.RegEnumSubKey(enumeratorKey.Get(), j, deviceId); ++j) {
            // The standard serial port controllers, and whatever the USB port enumerator holds.
            if (!usb && deviceId != "*PNP0500" && deviceId != "*PNP0501") continue;
            // Opened after the filter, so an unreadable key of some other kind of device cannot
            // end the scan.
            CRegKeyOwner deviceKey(os);
            if (!deviceKey.Open(enumeratorKey.Get(), deviceId))
                throw CPortListError("Could not read from HKLM\\Enum\\" + enumerator + "\\" + deviceId);
            ScanPortKeys(os, deviceKey.Get(), usb, list);
        }
    }
}

void ApplyDefaults(std::vector<SSerInfo>& list)
{
    for (SSerInfo& r : list) {
        // Comes first because the description below is derived from the friendly name.
        if (r.strFriendly.empty()) r.strFriendly = r.strPort;
        if (!r.strDesc.empty()) continue;
        r.strDesc = r.strFriendly;
        // "Communications Port (COM1)" describes itself as "Communications Port".
        const size_t open = r.strDesc.find(" (");
        const size_t close = r.strDesc.find(')');
        // In "Communications Port (COM1)" open is 19 and close is 25, the last of 26 characters,
        // so 19 characters remain. `close` is the first bracket: "Adapter (A) (COM3)" has it at
        // 10, not at the end, and stays whole. With open at 0 the cut would leave nothing.
        if (open != std::string::npos && open > 0 && close == r.strDesc.size() - 1) r.strDesc.resize(open);
    }
}

}  // namespace

void ListSerialPorts(std::vector<SSerInfo>& list, IPortEnumOs& os)
{
    list.clear();
    SOsVersion version;
    if (!os.GetVersion(version)) RaiseWithCode("Could not get OS version.", os.LastError());
    // The platform matters only below version 5, where NT 4 and the 95 family share major version
    // 4.
    if (version.major >= 5)
        ListPortsByInterface(list, os);
    else if (version.platformId == kPlatformWin32Nt)
        ListPortsFixed(list);
    else
        ListPortsByRegistry(list, os);
    // Not reached when a strategy throws.
    ApplyDefaults(list);
}

}  // namespace vantix
