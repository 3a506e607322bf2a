// The real Windows operations behind the port enumeration, under Wine.

#include "serial/port_enum_os_win32.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "serial/list_serial_ports.h"
#include "support/pty_peer.h"
#include "support/serial_comm_entry_win32.h"

namespace vantix {
namespace {

using test::CSerialCommEntry;

// Registry entries only; no port of these numbers exists in a test prefix.

TEST(PortEnumOsWin32Test, VersionIsWindows2000OrLater)
{
    const auto os = MakeWin32PortEnumOs();
    SOsVersion version;
    ASSERT_TRUE(os->GetVersion(version));
    EXPECT_GE(version.major, 5u);
    EXPECT_EQ(version.platformId, kPlatformWin32Nt);
}

TEST(PortEnumOsWin32Test, ComPortInterfaceSetEndsWithNoMoreItems)
{
    const auto os = MakeWin32PortEnumOs();
    DevInfoSet set = 0;
    // The set handle is filled in here and has to be given back through DestroyDeviceInfoList at
    // the end of the test.
    ASSERT_TRUE(os->GetComPortInterfaces(set)) << "error " << os->LastError();
    uint32_t index = 0;
    SSetupRecord iface;
    while (os->EnumInterface(set, index, iface)) ++index;
    // The loop stops on any false return, so this check tells a normal end of the list from a
    // failure part-way. It has to come before another call on os can replace the error.
    EXPECT_EQ(os->LastError(), kErrorNoMoreItems);
    // Wine's setup interface has no COM-port interfaces: an empty set, not an error.
    if (test::RunningUnderWine()) {
        EXPECT_EQ(index, 0u);
    }
    os->DestroyDeviceInfoList(set);
}

TEST(PortEnumOsWin32Test, RegistryOperationsReadTheStandardList)
{
    // Declared first, so that the entry is in place before the key is opened and read.
    const CSerialCommEntry entry("\\Device\\VantixSeam0", "COM241");
    const auto os = MakeWin32PortEnumOs();
    RegKey key = 0;
    ASSERT_TRUE(os->RegOpen(kRegLocalMachine, "HARDWARE\\DEVICEMAP\\SERIALCOMM", key));
    std::string name, text;
    bool found = false;
    // A match does not end the loop: found keeps its value while the index runs on past the last
    // entry, which the end-of-list check below depends on.
    for (uint32_t i = 0; os->RegEnumTextValue(key, i, name, text); ++i)
        found = found || (name == "\\Device\\VantixSeam0" && text == "COM241");
    EXPECT_EQ(os->LastError(), kErrorNoMoreItems);
    EXPECT_TRUE(found);
    EXPECT_TRUE(os->RegQueryText(key, "\\Device\\VantixSeam0", text));
    EXPECT_EQ(text, "COM241");
    EXPECT_FALSE(os->RegQueryText(key, "\\Device\\NoSuchValue", text));
    EXPECT_EQ(os->LastError(), 2u);  // ERROR_FILE_NOT_FOUND
    os->RegClose(key);

    RegKey missing = 0;
    EXPECT_FALSE(os->RegOpen(kRegLocalMachine, "HARDWARE\\DEVICEMAP\\NoSuchVantixKey", missing));
    EXPECT_EQ(os->LastError(), 2u);
}

TEST(PortEnumOsWin32Test, RegistrySubkeysAreEnumeratedInOrderUntilTheEnd)
{
    const auto os = MakeWin32PortEnumOs();
    RegKey key = 0;
    ASSERT_TRUE(os->RegOpen(kRegLocalMachine, "HARDWARE", key));
    std::vector<std::string> names;
    std::string name;
    // The index starts at 0 and goes up by one per subkey until the call returns false.
    for (uint32_t i = 0; os->RegEnumSubKey(key, i, name); ++i) names.push_back(name);
    EXPECT_EQ(os->LastError(), kErrorNoMoreItems);
    // Just this one name is required, as the other subkeys differ between machines.
    EXPECT_THAT(names, testing::Contains("DEVICEMAP"));
    os->RegClose(key);
}

TEST(PortEnumOsWin32Test, ListSerialPortsShowsPortsOfTheStandardList)
{
    const CSerialCommEntry entry("\\Device\\VantixSeam1", "COM242");
    std::vector<SSerInfo> ports;
    ListSerialPorts(ports, *MakeWin32PortEnumOs());
    const SSerInfo expected{"\\\\.\\COM242", "COM242", "\\Device\\VantixSeam1 (COM242)", false, "\\Device\\VantixSeam1"};
    // Searched for rather than compared with the whole list, because the machine may have ports of
    // its own.
    EXPECT_NE(std::find(ports.begin(), ports.end(), expected), ports.end());
}

}  // namespace
}  // namespace vantix
