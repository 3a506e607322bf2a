/*
 * Checks ListSerialPorts against the scripted fake: a test fills in version, interfaces and
 * registry keys, calls Run, and compares the resulting list and the fake's call logs. Run turns a
 * CPortListError into its text and also verifies that nothing was left open, so every test using
 * it checks cleanup as well. The cases follow the three ways of listing (device interfaces, a
 * fixed list, a registry scan), then the pass that fills in empty names and descriptions. Several
 * tests call Run repeatedly on one fake, whose logs and counters then keep growing unless the fake
 * is replaced.
 */
#include "serial/list_serial_ports.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "serial/fake_port_enum_os.h"

namespace vantix {

// googletest finds this by argument-dependent lookup when a comparison fails, so it stands outside
// the unnamed namespace. Without it, mismatched records would be hard to read.
void PrintTo(const SSerInfo& r, std::ostream* os)
{
    *os << "{path \"" << r.strPath << "\", port \"" << r.strPort << "\", friendly \"" << r.strFriendly
        << "\", usb " << r.bUsb << ", desc \"" << r.strDesc << "\"}";
}

namespace {

using test::CFakePortEnumOs;
using test::SFakeFailure;
using test::SFakeInterface;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr uint32_t kPlatformWin32Windows = 1;  // the 95/98/Me line

SSerInfo Record(std::string path, std::string port, std::string friendly, bool usb, std::string desc)
{
    return SSerInfo{std::move(path), std::move(port), std::move(friendly), usb, std::move(desc)};
}

// A port the way a Windows 2000-and-later machine lists it: interface record, no port name.
SSerInfo InterfaceRecord(std::string path, std::string friendly, bool usb, std::string desc)
{
    return Record(std::move(path), "", std::move(friendly), usb, std::move(desc));
}

class ListSerialPortsTest : public testing::Test {
protected:
    // Runs the enumeration and returns its error text, if any. Whatever the
    // outcome, every set and key it opened must be released again.
    std::optional<std::string> Run()
    {
        // Stays empty when the call succeeds, so callers compare with std::nullopt for success and
        // with the message text for a failure.
        std::optional<std::string> error;
        try {
            ListSerialPorts(list, os);
        } catch (const CPortListError& e) {
            error = e.what();
        }
        // These are EXPECT checks because ASSERT needs a function returning void, and because the
        // error text should still reach the caller when one of them fails.
        EXPECT_EQ(os.OpenCount(), 0u) << "a device information set or registry key was left open";
        EXPECT_EQ(os.setsCreated, os.setsDestroyed);
        // Adds to the open count above: the logs cover every earlier Run on the same fake too, and
        // they still have to balance.
        EXPECT_EQ(os.openedKeys.size(), os.closedKeys.size());
        EXPECT_THAT(os.problems, IsEmpty());
        return error;
    }

    void UseRegistryScan() { os.version = SOsVersion{4, kPlatformWin32Windows}; }

    // One instance key of the hardware tree with its values.
    void AddInstance(const std::string& path, std::optional<std::string> portName,
                     std::optional<std::string> friendly = std::nullopt)
    {
        // The key is added even when both values are absent, so an instance without a port name
        // can be scripted. The value names are upper case because the fake matches them exactly.
        os.AddKey(path);
        if (portName) os.SetValue(path, "PORTNAME", *portName);
        if (friendly) os.SetValue(path, "FRIENDLYNAME", *friendly);
    }

    CFakePortEnumOs os;
    std::vector<SSerInfo> list;
};

// ---- the version decides the way

struct SWayCase {
    SOsVersion version;
    const char* way;
};

class WayChoiceTest : public ListSerialPortsTest, public testing::WithParamInterface<SWayCase> {};

TEST_P(WayChoiceTest, VersionPicksTheWay)
{
    os.version = GetParam().version;
    // The interface offers COM1 and the registry tree COM4, so the contents of the list reveal
    // which source was read. The same script serves all versions.
    os.interfaces = {{"\\\\?\\acpi#pnp0501#1", "Communications Port (COM1)", "Communications Port", "ACPI"}};
    AddInstance("Enum\\BIOS\\*PNP0501\\0000", "COM4", "Serial (COM4)");
    ASSERT_EQ(Run(), std::nullopt);

    const std::string way = GetParam().way;
    if (way == "interfaces") {
        EXPECT_EQ(os.setsCreated, 1);
        EXPECT_THAT(list, ElementsAre(InterfaceRecord("\\\\?\\acpi#pnp0501#1", "Communications Port (COM1)", false,
                                                      "Communications Port")));
    } else if (way == "fixed") {
        // The fixed list must come from neither source: no set is created and no key is opened,
        // although both hold a port.
        EXPECT_EQ(os.setsCreated, 0);
        EXPECT_THAT(os.openedKeys, IsEmpty());
        EXPECT_EQ(list.size(), 16u);
    } else {
        EXPECT_EQ(os.setsCreated, 0);
        EXPECT_THAT(list, ElementsAre(Record("\\\\.\\COM4", "COM4", "Serial (COM4)", false, "Serial")));
    }
}

// From major version 5 on, the interfaces are used even with the Windows 95 platform number. Below
// 5, NT gets the fixed list and the other platforms here, including 0, get the registry scan.
INSTANTIATE_TEST_SUITE_P(Versions, WayChoiceTest,
                         testing::Values(SWayCase{{10, kPlatformWin32Nt}, "interfaces"},
                                         SWayCase{{5, kPlatformWin32Nt}, "interfaces"},
                                         SWayCase{{6, kPlatformWin32Windows}, "interfaces"},
                                         SWayCase{{4, kPlatformWin32Nt}, "fixed"},
                                         SWayCase{{3, kPlatformWin32Nt}, "fixed"},
                                         SWayCase{{4, kPlatformWin32Windows}, "registry"},
                                         SWayCase{{4, 0}, "registry"}),
                         [](const testing::TestParamInfo<SWayCase>& param) {
                             // Test names must be unique and may not contain spaces or
                             // punctuation. Major 4 occurs with several platforms, so the platform
                             // number is part of the name, as in Major4Platform0_registry.
                             return "Major" + std::to_string(param.param.version.major) + "Platform" +
                                    std::to_string(param.param.version.platformId) + "_" + param.param.way;
                         });

TEST_F(ListSerialPortsTest, ListIsEmptiedFirstEvenWhenTheVersionQueryFails)
{
    // The stale record shows that the list is emptied before the version is asked for; emptying it
    // afterwards would leave this entry behind when the query fails.
    list = {Record("\\\\.\\COM1", "COM1", "left over", false, "left over")};
    os.version.reset();
    os.versionError = 0x1f;
    EXPECT_EQ(Run(), "Could not get OS version. (err=1f)");
    EXPECT_THAT(list, IsEmpty());
}

TEST_F(ListSerialPortsTest, NothingSurvivesFromOneCallToTheNext)
{
    // The first run has to fill the list, otherwise the empty result of the second would prove
    // nothing.
    os.interfaces = {{"\\\\?\\a", "Port (COM1)", "Port", std::nullopt}};
    ASSERT_EQ(Run(), std::nullopt);
    os.interfaces.clear();
    ASSERT_EQ(Run(), std::nullopt);
    EXPECT_THAT(list, IsEmpty());
}

// ---- device interfaces

TEST_F(ListSerialPortsTest, InterfacesGiveRecordsInMemberOrderWithoutMerging)
{
    // The two COM5 entries both stay, in the order given. The last one is not USB although its
    // path resembles the first, because its location does not begin with "USB".
    os.interfaces = {
        {"\\\\?\\ftdibus#1", "USB Serial Port (COM5)", "USB Serial Port", "USB Serial Converter"},
        {"\\\\?\\acpi#pnp0501#1", "Communications Port (COM1)", "Communications Port", "ACPI"},
        {"\\\\?\\ftdibus#2", "USB Serial Port (COM5)", "USB Serial Port", "Port_#0001.Hub_#0004"},
    };
    ASSERT_EQ(Run(), std::nullopt);
    EXPECT_THAT(list, ElementsAre(InterfaceRecord("\\\\?\\ftdibus#1", "USB Serial Port (COM5)", true, "USB Serial Port"),
                                  InterfaceRecord("\\\\?\\acpi#pnp0501#1", "Communications Port (COM1)", false,
                                                  "Communications Port"),
                                  InterfaceRecord("\\\\?\\ftdibus#2", "USB Serial Port (COM5)", false,
                                                  "USB Serial Port")));
}

TEST_F(ListSerialPortsTest, UsbIsTheLocationBeginningExactlyWithUSB)
{
    // The prefix is matched with exact case and from the first character: "USB" alone is enough,
    // while "US" is too short and " USB" starts with a space. An unreadable location counts as not
    // USB and does not drop the device.
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {"USB", true}, {"USB Serial Converter", true}, {"usb serial", false}, {"US", false},
        {" USB", false}, {"", false}, {std::nullopt, false},
    };
    for (const auto& [location, usb] : cases) {
        os.interfaces = {{"\\\\?\\p", "Port (COM2)", "Port", location}};
        ASSERT_EQ(Run(), std::nullopt);
        // Stops here if the record is missing, since the next line indexes the list.
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].bUsb, usb) << "location " << location.value_or("(unreadable)");
    }
}

TEST_F(ListSerialPortsTest, DeviceWithoutReadableNameOrDescriptionIsLeftOutSilently)
{
    // Unreadable differs from empty: a description that cannot be read drops the device, while an
    // empty one keeps it, as InterfaceErrorsCarryTheirCodeInLowerCaseHex shows.
    os.interfaces = {
        {"\\\\?\\no-friendly", std::nullopt, "Desc", "USB"},
        {"\\\\?\\no-desc", "Port (COM3)", std::nullopt, "USB"},
        {"\\\\?\\kept", "Port (COM4)", "Port", std::nullopt},
    };
    ASSERT_EQ(Run(), std::nullopt);
    EXPECT_THAT(list, ElementsAre(InterfaceRecord("\\\\?\\kept", "Port (COM4)", false, "Port")));
    // The description is asked for only after a friendly name; the location always.
    EXPECT_THAT(os.propertyReads, ElementsAre("0:Friendly", "0:Location", "1:Friendly", "1:Desc", "1:Location",
                                              "2:Friendly", "2:Desc", "2:Location"));
}

TEST_F(ListSerialPortsTest, NoInterfacesGiveAnEmptyListAndNoError)
{
    ASSERT_EQ(Run(), std::nullopt);
    EXPECT_THAT(list, IsEmpty());
    // An empty set is still a set that was created, and it has to be destroyed like one with
    // members.
    EXPECT_EQ(os.setsDestroyed, 1);
}

TEST_F(ListSerialPortsTest, DescriptionThatWasReadIsNeverCut)
{
    // The text has the form that the defaults pass would shorten to "Serial" if it came from a
    // friendly name. A description that was read must pass through whole.
    os.interfaces = {{"\\\\?\\p", "Serial (COM1)", "Serial (Port)", std::nullopt}};
    ASSERT_EQ(Run(), std::nullopt);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].strDesc, "Serial (Port)");
}

TEST_F(ListSerialPortsTest, DevicePathLongerThanTheDetailBufferIsTaken)
{
    // The prefix is four characters once the escapes are resolved, so the path has 4 + 296 = 300,
    // more than the first buffer of 256.
    const std::string longPath = "\\\\?\\" + std::string(296, 'x');
    os.interfaces = {{"\\\\?\\short", "A (COM1)", "A", std::nullopt}, {longPath, "B (COM2)", "B", std::nullopt}};
    ASSERT_EQ(Run(), std::nullopt);
    EXPECT_THAT(list, ElementsAre(InterfaceRecord("\\\\?\\short", "A (COM1)", false, "A"),
                                  InterfaceRecord(longPath, "B (COM2)", false, "B")));
    // The usual buffer first; the long path once more at the size it needs.
    EXPECT_THAT(os.detailCapacities, ElementsAre(256u, 256u, 300u));
}

TEST_F(ListSerialPortsTest, PathOfExactlyTheBufferSizeFitsTheFirstTry)
{
    // The boundary case: 256 characters in a capacity of 256 must not cause a second call.
    const std::string path(256, 'p');
    os.interfaces = {{path, "A (COM1)", "A", std::nullopt}};
    ASSERT_EQ(Run(), std::nullopt);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].strPath, path);
    EXPECT_THAT(os.detailCapacities, ElementsAre(256u));
}

TEST_F(ListSerialPortsTest, DetailFailingAgainAtTheNeededSizeIsAnError)
{
    os.interfaces = {{"\\\\?\\ok", "A (COM1)", "A", std::nullopt}, {std::string(400, 'x'), "B (COM2)", "B", std::nullopt}};
    // Only a second detail call for the same member fails this way. The short path needs one call
    // and is not affected; the path of 400 characters needs two.
    os.detailRetryError = 0x57;
    EXPECT_EQ(Run(), "SetupDiGetDeviceInterfaceDetail failed. (err=57)");
    // Appended before the failure: stays, and the defaults pass has not run.
    EXPECT_THAT(list, ElementsAre(InterfaceRecord("\\\\?\\ok", "A (COM1)", false, "A")));
}

TEST_F(ListSerialPortsTest, InterfaceErrorsCarryTheirCodeInLowerCaseHex)
{
    struct SCase {
        const char* name;
        std::function<void(CFakePortEnumOs&)> arrange;
        const char* text;
    };
    // Failures at index 1 leave one good record before them. The code 0xDEADBEEF shows that all 32
    // bits are printed, unsigned and without a prefix.
    const std::vector<SCase> cases = {
        {"no set", [](CFakePortEnumOs& f) { f.classDevsError = 0xDEADBEEF; },
         "SetupDiGetClassDevs failed. (err=deadbeef)"},
        {"enumeration", [](CFakePortEnumOs& f) { f.enumFailure = SFakeFailure{1, 5}; },
         "SetupDiEnumDeviceInterfaces failed. (err=5)"},
        {"detail", [](CFakePortEnumOs& f) { f.detailFailure = SFakeFailure{1, 0x3e5}; },
         "SetupDiGetDeviceInterfaceDetail failed. (err=3e5)"},
        {"insufficient buffer without a larger size",
         [](CFakePortEnumOs& f) { f.detailFailure = SFakeFailure{1, kErrorInsufficientBuffer}; },
         "SetupDiGetDeviceInterfaceDetail failed. (err=7a)"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fake also resets the detail call counts. Otherwise member 1 would already be
        // past its first call in the last case, and the scripted failure would not fire.
        os = CFakePortEnumOs();
        // The empty description and the COM9 entry below are traps: the defaults pass would turn
        // the first into "A", and reading the standard list would add the second.
        os.interfaces = {{"\\\\?\\a", "A (COM1)", "", std::nullopt}, {"\\\\?\\b", "B (COM2)", "B", std::nullopt}};
        os.SetValue("HARDWARE\\DEVICEMAP\\SERIALCOMM", "\\Device\\Serial0", "COM9");
        c.arrange(os);
        EXPECT_EQ(Run(), c.text);
        // The first record stays as found: its empty description was not filled in.
        if (!os.classDevsError) {
            EXPECT_THAT(list, ElementsAre(InterfaceRecord("\\\\?\\a", "A (COM1)", false, "")));
        }
        EXPECT_THAT(os.openedKeys, IsEmpty()) << "the standard list is read only after a complete enumeration";
    }
}

// ---- the standard list of serial ports beside the interfaces

TEST_F(ListSerialPortsTest, PortsOnlyInTheStandardListAreAddedAfterTheInterfaces)
{
    // COM3 is in both sources and must appear once. The interface record has no port name of its
    // own, so the number is found only in its friendly name.
    os.interfaces = {{"\\\\?\\ftdibus#1", "USB Serial Port (COM3)", "USB Serial Port", "USB"}};
    os.SetValue("HARDWARE\\DEVICEMAP\\SERIALCOMM", "\\Device\\VCP0", "COM3");
    os.SetValue("HARDWARE\\DEVICEMAP\\SERIALCOMM", "\\Device\\com0com10", "COM12");
    os.SetValue("HARDWARE\\DEVICEMAP\\SERIALCOMM", "\\Device\\Serial0", "COM1");
    ASSERT_EQ(Run(), std::nullopt);
    // The added ports keep the order of the registry values, COM12 before COM1, without sorting.
    // The value name becomes the description, and with the port in parentheses the friendly name.
    EXPECT_THAT(list,
                ElementsAre(InterfaceRecord("\\\\?\\ftdibus#1", "USB Serial Port (COM3)", true, "USB Serial Port"),
                            Record("\\\\.\\COM12", "COM12", "\\Device\\com0com10 (COM12)", false, "\\Device\\com0com10"),
                            Record("\\\\.\\COM1", "COM1", "\\Device\\Serial0 (COM1)", false, "\\Device\\Serial0")));
    EXPECT_THAT(os.openedKeys, ElementsAre("HARDWARE\\DEVICEMAP\\SERIALCOMM"));
}

TEST_F(ListSerialPortsTest, WithoutInterfacesTheStandardListStillShowsThePorts)
{
    // What Wine offers: no COM-port interfaces, its ports in the standard list.
    os.SetValue("HARDWARE\\DEVICEMAP\\SERIALCOMM", "\\Device\\Serial0", "COM1");
    os.SetValue("HARDWARE\\DEVICEMAP\\SERIALCOMM", "\\Device\\Serial1", "COM2");
    ASSERT_EQ(Run(), std::nullopt);
    EXPECT_THAT(list, ElementsAre(Record("\\\\.\\COM1", "COM1", "\\Device\\Serial0 (COM1)", false, "\\Device\\Serial0"),
                                  Record("\\\\.\\COM2", "COM2", "\\Device\\Serial1 (COM2)", false, "\\Device\\Serial1")));
}

TEST_F(ListSerialPortsTest, StandardListEntriesAreComparedIgnoringCaseAndAddedOnce)
{
    os.interfaces = {{"\\\\?\\a", "Port (COM4)", "Port", std::nullopt}};
    // "com4" matches the interface's COM4 and is not added. Of COM6 and "com6" the first one
    // stays, with its own spelling and value name, and the entry with empty text adds nothing.
    os.SetValue("HARDWARE\\DEVICEMAP\\SERIALCOMM", "\\Device\\A", "com4");
    os.SetValue("HARDWARE\\DEVICEMAP\\SERIALCOMM", "\\Device\\B", "COM6");
    os.SetValue("HARDWARE\\DEVICEMAP\\SERIALCOMM", "\\Device\\C", "com6");
    os.SetValue("HARDWARE\\DEVICEMAP\\SERIALCOMM", "\\Device\\NotText", "");
    ASSERT_EQ(Run(), std::nullopt);
    EXPECT_THAT(list, ElementsAre(InterfaceRecord("\\\\?\\a", "Port (COM4)", false, "Port"),
                                  Record("\\\\.\\COM6", "COM6", "\\Device\\B (COM6)", false, "\\Device\\B")));
}

TEST_F(ListSerialPortsTest, MissingOrUnreadableStandardListIsNoError)
{
    // The first run meets a key that does not exist, the second one that exists but refuses to
    // open. Both leave the interface's record as the whole result.
    os.interfaces = {{"\\\\?\\a", "Port (COM4)", "Port", std::nullopt}};
    ASSERT_EQ(Run(), std::nullopt);
    EXPECT_EQ(list.size(), 1u);

    os.SetValue("HARDWARE\\DEVICEMAP\\SERIALCOMM", "\\Device\\Serial0", "COM1");
    os.FailOpen("HARDWARE\\DEVICEMAP\\SERIALCOMM", 5);
    ASSERT_EQ(Run(), std::nullopt);
    EXPECT_EQ(list.size(), 1u);
}

// ---- fixed list (NT 4)

TEST_F(ListSerialPortsTest, Nt4ListsExactlyCom1ToCom16)
{
    os.version = SOsVersion{4, kPlatformWin32Nt};
    ASSERT_EQ(Run(), std::nullopt);
    ASSERT_EQ(list.size(), 16u);
    for (int n = 1; n <= 16; ++n) {
        const std::string name = "COM" + std::to_string(n);
        // Port n sits at index n - 1, and its name fills port, friendly name and description
        // alike. For n = 1 the path is "\\.\COM1".
        EXPECT_EQ(list[n - 1], Record("\\\\.\\" + name, name, name, false, name));
    }
}

// ---- registry scan (95, 98, Me)

TEST_F(ListSerialPortsTest, RegistryScanTakesSerialControllersAndUsbPorts)
{
    // The results come in the order BIOS, ISAPNP, USBPORTS. Ports under USBPORTS are marked as
    // USB; the other branches give false.
    UseRegistryScan();
    AddInstance("Enum\\BIOS\\*PNP0501\\0000", "COM1", "Communications Port (COM1)");
    AddInstance("Enum\\BIOS\\*PNP0400\\0000", "LPT1", "Printer Port (LPT1)");  // not a serial controller
    AddInstance("Enum\\BIOS\\*pnp0500\\0000", "COM9", "lower case (COM9)");    // the names match exactly
    // Without a friendly name the port name takes its place, and the description then follows from
    // it, so both become COM2.
    AddInstance("Enum\\ISAPNP\\*PNP0500\\0001", "COM2");                        // no FRIENDLYNAME
    AddInstance("Enum\\ISAPNP\\*PNP0500\\0002", std::nullopt, "No port name");  // no PORTNAME: skipped
    AddInstance("Enum\\USBPORTS\\VID_0403&PID_6001\\A1", "COM5", "USB Serial Port (COM5)");
    AddInstance("Enum\\usbports\\VID_0403&PID_6001\\A2", "COM6", "USB Serial Port (COM6)");  // not USBPORTS
    ASSERT_EQ(Run(), std::nullopt);
    EXPECT_THAT(list, ElementsAre(Record("\\\\.\\COM1", "COM1", "Communications Port (COM1)", false,
                                         "Communications Port"),
                                  Record("\\\\.\\COM2", "COM2", "COM2", false, "COM2"),
                                  Record("\\\\.\\COM5", "COM5", "USB Serial Port (COM5)", true, "USB Serial Port")));
}

TEST_F(ListSerialPortsTest, PortFoundTwiceKeepsItsFirstPlaceAndItsLastContents)
{
    UseRegistryScan();
    // COM2 turns up again under USBPORTS: the record keeps first place but takes over the later
    // name, description and USB flag.
    AddInstance("Enum\\BIOS\\*PNP0501\\0000", "COM2", "Communications Port (COM2)");
    AddInstance("Enum\\BIOS\\*PNP0501\\0001", "COM3", "Communications Port (COM3)");
    AddInstance("Enum\\USBPORTS\\VID_067B&PID_2303\\0000", "COM2", "Prolific USB-to-Serial (COM2)");
    // Here, unlike in the standard list, ports are compared with exact case, so "com3" becomes a
    // record beside COM3.
    AddInstance("Enum\\USBPORTS\\VID_067B&PID_2303\\0001", "com3", "Lower case is another port (com3)");
    ASSERT_EQ(Run(), std::nullopt);
    EXPECT_THAT(list, ElementsAre(Record("\\\\.\\COM2", "COM2", "Prolific USB-to-Serial (COM2)", true,
                                         "Prolific USB-to-Serial"),
                                  Record("\\\\.\\COM3", "COM3", "Communications Port (COM3)", false,
                                         "Communications Port"),
                                  Record("\\\\.\\com3", "com3", "Lower case is another port (com3)", true,
                                         "Lower case is another port")));
}

TEST_F(ListSerialPortsTest, FailingSubkeyEnumerationEndsThatLevelQuietly)
{
    UseRegistryScan();
    AddInstance("Enum\\BIOS\\*PNP0501\\0000", "COM1");
    AddInstance("Enum\\BIOS\\*PNP0501\\0001", "COM2");
    AddInstance("Enum\\BIOS\\*PNP0501\\0002", "COM3");
    // Index 0 is still delivered, so COM1 is found; the failure at index 1 then hides COM2 and
    // COM3 without an error.
    os.FailSubKeyEnum("Enum\\BIOS\\*PNP0501", SFakeFailure{1, 0x3f2});
    // Has to be added before the next instance, because subkeys are enumerated in the order added.
    // At 130 characters it exceeds the fake's limit of 127 and ends the level at index 0, so COM8
    // is not reached.
    AddInstance("Enum\\ISAPNP\\*PNP0500\\" + std::string(130, 'n'), "COM7");  // name too long for the buffer
    AddInstance("Enum\\ISAPNP\\*PNP0500\\0000", "COM8");
    // Shows that the scan goes on with the next branch after two levels ended early.
    AddInstance("Enum\\USBPORTS\\X\\0000", "COM4");
    ASSERT_EQ(Run(), std::nullopt);
    std::vector<std::string> ports;
    for (const SSerInfo& r : list) ports.push_back(r.strPort);
    EXPECT_THAT(ports, ElementsAre("COM1", "COM4"));
}

TEST_F(ListSerialPortsTest, RegistryErrorsNameTheKeyAndCloseEverythingOpened)
{
    struct SCase {
        const char* failing;
        const char* text;
        size_t keysOpened;  // before the failing one
    };
    // The counts follow the order of the scan: Enum, BIOS, *PNP0501 and 0000 make 4 before ISAPNP
    // is tried, ISAPNP itself makes 5, and *PNP0500 with its 0000 makes 7 before 0001. For an
    // instance key the message shortens the middle of the path to dots.
    const std::vector<SCase> cases = {
        {"Enum", "Could not read from HKLM\\Enum", 0},
        {"Enum\\ISAPNP", "Could not read from HKLM\\Enum\\ISAPNP", 4},
        {"Enum\\ISAPNP\\*PNP0500", "Could not read from HKLM\\Enum\\ISAPNP\\*PNP0500", 5},
        {"Enum\\ISAPNP\\*PNP0500\\0001", "Could not read from HKLM\\Enum\\...\\0001", 7},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.failing);
        os = CFakePortEnumOs();
        list.clear();
        UseRegistryScan();
        AddInstance("Enum\\BIOS\\*PNP0501\\0000", "COM1");
        AddInstance("Enum\\ISAPNP\\*PNP0500\\0000", "COM2", "Second (COM2)");
        AddInstance("Enum\\ISAPNP\\*PNP0500\\0001", "COM3");
        // Fails with the default code 5 on a key that exists. A branch that is simply missing is
        // no error: PortFoundTwiceKeepsItsFirstPlaceAndItsLastContents scans without ISAPNP.
        os.FailOpen(c.failing);
        EXPECT_EQ(Run(), c.text);
        EXPECT_EQ(os.openedKeys.size(), c.keysOpened);
        if (c.keysOpened == 7) {
            // Found before the failure: kept as found, without the defaults pass.
            EXPECT_THAT(list, ElementsAre(Record("\\\\.\\COM1", "COM1", "", false, ""),
                                          Record("\\\\.\\COM2", "COM2", "Second (COM2)", false, "")));
        }
    }
}

// ---- defaults pass

TEST_F(ListSerialPortsTest, DefaultsFillTheDescriptionFromTheFriendlyName)
{
    struct SCase {
        const char* friendly;  // FRIENDLYNAME, or null for none
        const char* port;
        const char* expectedFriendly;
        const char* expectedDesc;
    };
    // The description is the friendly name up to its first " (", provided that this is not at
    // position 0 and the first ")" is the last character. In "Communications Port (COM1)" they are
    // at 19 and 25 of 26 characters, so 19 are kept; in "Foo (bar) (COM3)" the first ")" is at 8
    // of 16, so nothing is cut. If a condition fails, the whole name is used.
    const std::vector<SCase> cases = {
        {"Communications Port (COM1)", "COM1", "Communications Port (COM1)", "Communications Port"},
        {"Foo (bar) (COM3)", "COM3", "Foo (bar) (COM3)", "Foo (bar) (COM3)"},  // first ")" is not the last
        {"(COM3)", "COM2", "(COM3)", "(COM3)"},                                // no " ("
        {" (COM4)", "COM4", " (COM4)", " (COM4)"},                             // " (" at position 0
        {"Port (COM5) spare", "COM5", "Port (COM5) spare", "Port (COM5) spare"},
        {"A (B)", "COM6", "A (B)", "A"},
        {"Modem (internal", "COM7", "Modem (internal", "Modem (internal"},
        {nullptr, "COM8", "COM8", "COM8"},
    };
    UseRegistryScan();
    for (size_t i = 0; i < cases.size(); ++i) {
        // Instances are added and scanned in row order, and the ports differ, so record i belongs
        // to case i.
        const std::string key = "Enum\\BIOS\\*PNP0501\\" + std::to_string(i);
        AddInstance(key, cases[i].port,
                    cases[i].friendly ? std::optional<std::string>(cases[i].friendly) : std::nullopt);
    }
    ASSERT_EQ(Run(), std::nullopt);
    // Guards the indexing below, and catches rows that were merged or skipped.
    ASSERT_EQ(list.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(list[i].strFriendly, cases[i].expectedFriendly) << i;
        EXPECT_EQ(list[i].strDesc, cases[i].expectedDesc) << i;
    }
}

}  // namespace

}  // namespace vantix
