#include "cli/port_table.h"

#include <gtest/gtest.h>

namespace vantix::cli {
namespace {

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
    for (const auto& [text, json] : cases) EXPECT_EQ(JsonQuote(text), json) << json;
}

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
    EXPECT_EQ(FormatPortTableText(TwoPorts()),
              "PORT          DESCRIPTION        USB  VID\n"
              "/dev/ttyUSB0  FT232R \"USB\" UART  yes  0403\n"
              "/dev/ttyS0    -                  no   -\n");
}

TEST(PortTableTest, TextAlignsByTerminalColumnsNotBytes)
{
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
    SPortTable table = TwoPorts();
    table.rows.clear();
    EXPECT_EQ(FormatPortTableJson(table), "[]\n");
    EXPECT_EQ(FormatPortTableText(table), "no serial ports found\n");
}

TEST(PortTableTest, WindowsRecordsTakeThePortFromTheFriendlyNameWhenItIsMissing)
{
    const std::vector<SSerInfo> ports = {
        {"\\\\?\\ftdibus#1", "", "USB Serial Port (COM5)", true, "USB Serial Port"},
        {"\\\\.\\COM1", "COM1", "\\Device\\Serial0 (COM1)", false, "\\Device\\Serial0"},
        {"\\\\?\\odd", "", "No port", false, "No port"},
    };
    EXPECT_EQ(FormatPortTableJson(PortTableOf(ports)),
              "[\n"
              "  {\"friendly_name\": \"USB Serial Port (COM5)\", \"port\": \"COM5\", \"usb\": true, "
              "\"description\": \"USB Serial Port\"},\n"
              "  {\"friendly_name\": \"\\\\Device\\\\Serial0 (COM1)\", \"port\": \"COM1\", \"usb\": false, "
              "\"description\": \"\\\\Device\\\\Serial0\"},\n"
              "  {\"friendly_name\": \"No port\", \"port\": \"\", \"usb\": false, \"description\": \"No port\"}\n"
              "]\n");
}

}  // namespace
}  // namespace vantix::cli
