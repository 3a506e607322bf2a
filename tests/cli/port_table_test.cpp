#include "cli/port_table.h"

#include <gtest/gtest.h>

namespace vantix::cli {
namespace {

using record::JsonQuote;

TEST(PortTableTest, JsonQuoteEscapesWhatJsonRequires)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", R"("")"},
        {"USB Serial Port", R"("USB Serial Port")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"\\Device\\Serial0", R"("\\Device\\Serial0")"},
        {"a\nb\rc\td\be\ff", R"("a\nb\rc\td\be\ff")"},
        {std::string("nul\0x", 5), R"("nul\u0000x")"},
        {"\x01\x1f", R"("\u0001\u001f")"},
        {"del\x7f/slash", "\"del\x7f/slash\""},           // needs no escape
        {"串口 é €", "\"串口 é €\""},                        // UTF-8 stays as it is
        {"\xF0\x9F\x94\x8C plug", "\"\xF0\x9F\x94\x8C plug\""},
        {"bad\xff", R"("bad\ufffd")"},                      // not UTF-8 at all
        {"cut\xe4\xb8", R"("cut\ufffd\ufffd")"},            // a sequence cut short
        {"\xc0\xaf", R"("\ufffd\ufffd")"},                  // overlong "/"
        {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},        // a UTF-16 surrogate
        {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // beyond U+10FFFF
    };
    for (const auto& [text, json] : cases) EXPECT_EQ(record::JsonQuote(text), json) << json;
}

// The second row covers both ways of having no value: an empty description and a cell with nothing
// in it. JSON keeps them apart as "" and null, while the text form prints "-" for both.
SPortTable TwoPorts()
{
    SPortTable table;
    table.columns = {{"PORT", "path"}, {"DESCRIPTION", "description"}, {"USB", "usb"}, {"VID", "vid"}};
    table.rows = {
        {std::string("/dev/ttyUSB0"), std::string("FT232R \"USB\" UART"), true, std::string("0403")},
        {std::string("/dev/ttyS0"), std::string(""), false, std::monostate{}},
    };
    return table;
}

TEST(PortTableTest, JsonIsAnArrayWithOneObjectPerPort)
{
    EXPECT_EQ(FormatPortTableJson(TwoPorts()),
              "[\n"
              "  {\"path\": \"/dev/ttyUSB0\", \"description\": \"FT232R \\\"USB\\\" UART\", \"usb\": true, "
              "\"vid\": \"0403\"},\n"
              "  {\"path\": \"/dev/ttyS0\", \"description\": \"\", \"usb\": false, \"vid\": null}\n"
              "]\n");
}

TEST(PortTableTest, TextIsAHeaderAndAlignedColumns)
{
    // A column is as wide as its longest cell plus two blanks: "/dev/ttyUSB0" has 12 characters,
    // so DESCRIPTION begins after 14. The last column gets no padding, which leaves no blanks at
    // the line ends.
    EXPECT_EQ(FormatPortTableText(TwoPorts()),
              "PORT          DESCRIPTION        USB  VID\n"
              "/dev/ttyUSB0  FT232R \"USB\" UART  yes  0403\n"
              "/dev/ttyS0    -                  no   -\n");
}

TEST(PortTableTest, TextAlignsByTerminalColumnsNotBytes)
{
    // The first name is two characters, six bytes in UTF-8 and four terminal columns, as wide as
    // NAME. The accented letter takes two bytes but one column, so it needs five blanks to reach
    // the second column at 6.
    SPortTable table;
    table.columns = {{"NAME", "name"}, {"PORT", "port"}};
    table.rows = {{std::string("串口"), std::string("COM1")},
                  {std::string("ab"), std::string("COM2")},
                  {std::string("é"), std::string("COM3")}};
    EXPECT_EQ(FormatPortTableText(table),
              "NAME  PORT\n"
              "串口  COM1\n"
              "ab    COM2\n"
              "é     COM3\n");
}

TEST(PortTableTest, NoPortsGiveAnEmptyArrayAndOneLine)
{
    // The columns stay and the rows go, so this shows that the text form drops its header when
    // there is nothing to list.
    SPortTable table = TwoPorts();
    table.rows.clear();
    EXPECT_EQ(FormatPortTableJson(table), "[]\n");
    EXPECT_EQ(FormatPortTableText(table), "no serial ports found\n");
}

// Windows lists the same columns as every other platform; the port is taken
// from the friendly name where the enumeration left it empty.
TEST(PortTableTest, WindowsRecordsFillTheCommonColumns)
{
    const std::vector<SSerInfo> ports = {
        {"\\\\?\\usb#vid_0403&pid_6001#A50285BI#{86e0d1e0-8089-11d0-9ce4-08003e301f73}", "", "USB Serial Port (COM5)",
         true, "USB Serial Port"},
        {"\\\\.\\COM1", "COM1", "\\Device\\Serial0 (COM1)", false, "\\Device\\Serial0"},
        {"\\\\?\\odd", "", "", false, "No port"},
    };
    const SPortTable table = PortTableOf(PortRecordsOf(ports));
    EXPECT_EQ(FormatPortTableJson(table),
              "[\n"
              "  {\"port\": \"COM5\", \"description\": \"USB Serial Port (COM5)\", \"usb\": true, \"vid\": \"0403\", "
              "\"pid\": \"6001\", \"serial\": \"A50285BI\"},\n"
              "  {\"port\": \"COM1\", \"description\": \"\\\\Device\\\\Serial0 (COM1)\", \"usb\": false, \"vid\": null, "
              "\"pid\": null, \"serial\": null},\n"
              "  {\"port\": \"\", \"description\": \"No port\", \"usb\": false, \"vid\": null, \"pid\": null, "
              "\"serial\": null}\n"
              "]\n");
    const SPortTable common = EmptyPortTable();
    ASSERT_EQ(table.columns.size(), common.columns.size());
    for (size_t c = 0; c < common.columns.size(); ++c) EXPECT_EQ(table.columns[c].key, common.columns[c].key);
}

TEST(PortTableTest, UsbIdentifiersFromAWindowsInterfacePath)
{
    // Vendor and product come out in lower case, so VID_10C4 gives 10c4, while a serial keeps its
    // spelling. A vendor number cut short, as in vid_04, gives no identifiers at all.
    const struct {
        const char* path;
        const char* vid;
        const char* pid;
        const char* serial;
    } cases[] = {
        {"\\\\?\\usb#vid_0403&pid_6001#A50285BI#{86e0d1e0-8089-11d0-9ce4-08003e301f73}", "0403", "6001", "A50285BI"},
        {"\\\\?\\USB#VID_10C4&PID_EA60#0001#{86e0d1e0}", "10c4", "ea60", "0001"},
        // A composite device's interface: the segment is an instance number.
        {"\\\\?\\usb#vid_2341&pid_0043&mi_00#6&3a2b1c&0&0000#{86e0d1e0}", "2341", "0043", ""},
        // FTDI's own bus: identifiers, no serial of the usual form.
        {"\\\\?\\ftdibus#vid_0403+pid_6015+DK0AHAJZA#0000#{86e0d1e0}", "0403", "6015", ""},
        {"\\\\?\\acpi#pnp0501#1#{86e0d1e0}", "", "", ""},
        {"\\\\?\\usb#vid_04#x", "", "", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        const SUsbIds ids = UsbIdsInDevicePath(c.path);
        EXPECT_EQ(ids.vid, c.vid) << c.path;
        EXPECT_EQ(ids.pid, c.pid) << c.path;
        EXPECT_EQ(ids.serial, c.serial) << c.path;
    }
}

}  // namespace
}  // namespace vantix::cli
