/*
 * Checks the text of the port list: how a friendly name becomes an entry, how the entries are
 * ordered, which one is selected after a refresh and which port name is read back from an entry.
 * PortEntryFor makes one entry, and BuildPortEntries makes a sorted list of them in the order
 * PortEntryLess defines. PortEntryToSelect then looks up the remembered text in such a list, and
 * PortNameOfEntry cuts the port name off its front. The expected strings are exact, trailing
 * blanks included, because a remembered entry is found again by its text.
 */
#include "gui/port_list_entries.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "serial/fake_port_enum_os.h"
#include "serial/list_serial_ports.h"

namespace vantix {
namespace {

using testing::ElementsAre;

TEST(PortListEntriesTest, EntryIsThePortOneBlankAndTheNameBeforeIt)
{
    // The blank at the end of an entry is the one that stood before "(COM", so "Port(COM4)" gives
    // "COM4 Port" without it. When the closing parenthesis is missing, only the port part is lost:
    // nothing, the joining blank and "Broken " make " Broken ".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Communications Port (COM1)", "COM1 Communications Port "},
        {"USB Serial Port (COM5)", "COM5 USB Serial Port "},
        {"\\Device\\Serial0 (COM1)", "COM1 \\Device\\Serial0 "},
        {"Port(COM4)", "COM4 Port"},
        {"(COM3)", "COM3 "},
        {"X (COM10) (COM2)", "COM10 X "},            // the first "(COM" counts
        {"A ) (COM3)", "COM3 A ) "},                 // the ")" is searched after "(COM"
        {"Broken (COM7", " Broken "},                // no ")" after "(COM": no port part
        {"Printer Port (LPT1)", " "},                // no "(COM": a single blank
        {"", " "},
        {"串口 (COM6)", "COM6 串口 "},
    };
    for (const auto& [friendly, entry] : cases) EXPECT_EQ(PortEntryFor(friendly), entry) << friendly;
}

TEST(PortListEntriesTest, EntriesAreSortedIgnoringCaseWithCom10BeforeCom2)
{
    // Order goes by characters, not by port number: "COM10" comes before "COM3" because '1' is
    // less than '3'. With case ignored, "port a" precedes "Port B"; a plain byte comparison would
    // put the capital P first. Two ports without a usable name leave two blank entries, so
    // duplicates are kept.
    std::vector<SPortRecord> ports;
    for (const char* friendly :
         {"Communications Port (COM3)", "USB Serial Port (COM10)", "usb modem (com2)", "No port", "Port B (COM1)",
          "port a (COM1)"}) {
        SPortRecord r;
        r.description = friendly;
        ports.push_back(r);
    }
    // "(com2)" is no "(COM": that port gets the single-blank entry.
    EXPECT_THAT(BuildPortEntries(ports), ElementsAre(" ", " ", "COM1 port a ", "COM1 Port B ", "COM10 USB Serial Port ",
                                                     "COM3 Communications Port "));
}

TEST(PortListEntriesTest, NoPortsGiveNoEntries) { EXPECT_TRUE(BuildPortEntries({}).empty()); }

// The records of the Windows enumeration describe each port by its friendly
// name: the entries are those of the friendly names, whatever else the
// records say (the port name, USB or not, the identifiers).
TEST(PortListEntriesTest, EntriesOfTheEnumerationsRecordsComeFromTheFriendlyNames)
{
    test::CFakePortEnumOs os;
    os.interfaces = {
        {"\\\\?\\usb#vid_0403&pid_6001#A50285BI#{86e0d1e0}", "USB Serial Port (COM5)", "USB Serial Port", "USB"},
        {"\\\\?\\acpi#pnp0501#1#{86e0d1e0}", "Communications Port (COM1)", "Communications Port", ""},
        {"\\\\?\\root#modem#0000#{86e0d1e0}", "", "Modem", ""},  // no friendly name: the single-blank entry
    };
    // COM9 is known only from this registry key and has no interface above. Its entry still
    // carries a name, the device name \Device\Serial9.
    os.AddKey("HARDWARE\\DEVICEMAP\\SERIALCOMM");
    os.SetValue("HARDWARE\\DEVICEMAP\\SERIALCOMM", "\\Device\\Serial9", "COM9");
    std::vector<SSerInfo> ports;
    ListSerialPorts(ports, os);

    // The expected list is built one port at a time and sorted here, then compared with the whole
    // path through PortRecordsOf. The literal list at the end catches a mistake that both ways
    // would share.
    std::vector<std::string> ofFriendlyNames;
    for (const SSerInfo& port : ports) ofFriendlyNames.push_back(PortEntryFor(port.strFriendly));
    std::stable_sort(ofFriendlyNames.begin(), ofFriendlyNames.end(),
                     [](const std::string& a, const std::string& b) { return PortEntryLess(a, b); });
    const std::vector<std::string> entries = BuildPortEntries(PortRecordsOf(ports));
    EXPECT_EQ(entries, ofFriendlyNames);
    EXPECT_THAT(entries, ElementsAre(" ", "COM1 Communications Port ", "COM5 USB Serial Port ", "COM9 \\Device\\Serial9 "));
}

TEST(PortListEntriesTest, SortOrderIgnoresCaseOnly)
{
    EXPECT_TRUE(PortEntryLess("COM10 A", "com2 A"));
    EXPECT_TRUE(PortEntryLess("com1 a", "COM1 B"));
    EXPECT_TRUE(PortEntryLess("COM1", "com1 "));  // a prefix comes first
    // Texts that differ only in case are less in neither direction, so they count as equal;
    // std::stable_sort needs such a consistent order.
    EXPECT_FALSE(PortEntryLess("COM1 A", "com1 a"));
    EXPECT_FALSE(PortEntryLess("com1 a", "COM1 A"));
}

struct SSelectCase {
    std::vector<std::string> entries;
    // The entry text remembered from before the refresh; empty when there is none.
    std::string strCom;
    // Index into entries, or -1 for no selection.
    int expected;
    const char* why;
};

TEST(PortListEntriesTest, RefreshSelectsTheEntryAgain)
{
    // The search is by prefix, starts at entry 1 and wraps round to entry 0. "COM1" therefore
    // picks "COM12 C " at index 1 although "COM1 A " at index 0 matches too. An empty remembered
    // text is a case of its own: as a prefix it would match entry 1 first, yet entry 0 is
    // expected.
    const std::vector<std::string> two = {"COM1 Communications Port ", "COM3 USB Serial Port "};
    const std::vector<SSelectCase> cases = {
        {{}, "", -1, "empty list, nothing to select"},
        {{}, "COM3 USB Serial Port ", -1, "empty list with a remembered entry"},
        {two, "", 0, "nothing remembered: entry 0"},
        {two, "COM3 USB Serial Port ", 1, "the same entry again"},
        {two, "com3 usb serial port ", 1, "case is ignored"},
        {two, "COM1 Communications Port ", 0, "entry 0 is searched last, but found"},
        {two, "COM9 Gone ", -1, "unplugged: no selection"},
        {two, "COM3 USB Serial Port and more", -1, "longer than every entry"},
        {{"COM1 A ", "COM1 B ", "COM12 C "}, "COM1", 1, "the search begins at entry 1"},
        {{"COM1 A ", "COM12 C "}, "COM1", 1, "a prefix of a longer port name matches"},
        {{"COM1 A "}, "COM1 A ", 0, "one entry, found after wrapping"},
        {{" ", "COM2 X "}, " ", 0, "the single-blank entry"},
    };
    for (const SSelectCase& c : cases) EXPECT_EQ(PortEntryToSelect(c.entries, c.strCom), c.expected) << c.why;
}

TEST(PortListEntriesTest, PortNameIsTheFirstThreeCharactersAndTheDigitsAfterThem)
{
    // The first three characters are taken as they stand, so three blanks count as a name. Digits
    // are read only directly after them: "COMx1" stops at the x and gives "COM". A shorter entry,
    // such as the single blank of a port without a name, gives no name.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"COM1 Communications Port ", "COM1"},
        {"COM12 USB Serial Port ", "COM12"},
        {"COM3", "COM3"},
        {"COM", "COM"},
        {"COM1234567 x", "COM1234567"},
        {"COMx1", "COM"},
        {"XYZ7 not compared with COM", "XYZ7"},
        {"   ", "   "},
        {"CO", std::nullopt},
        {" ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [entry, name] : cases) EXPECT_EQ(PortNameOfEntry(entry), name) << '"' << entry << '"';
}

}  // namespace
}  // namespace vantix
