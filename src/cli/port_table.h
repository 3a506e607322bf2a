#pragma once
// What `vantix ports` prints: a table of ports with named columns, shown as
// aligned text for people or as a JSON array for programs.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/json_text.h"
#include "serial/ser_info.h"

namespace vantix::cli {

// One cell: no value (JSON null), a flag, or text.
using PortCell = std::variant<std::monostate, bool, std::string>;

struct SPortColumn {
    std::string header;  // in the text table, e.g. "DESCRIPTION"
    std::string key;     // in JSON, e.g. "description"
};

struct SPortTable {
    std::vector<SPortColumn> columns;
    std::vector<std::vector<PortCell>> rows;  // one cell per column
};

// A header line and one aligned line per port ("-" for no value, yes/no
// for flags), or "no serial ports found" when there is none.
std::string FormatPortTableText(const SPortTable& table);
// A JSON array with one object per port, keys in column order.
std::string FormatPortTableJson(const SPortTable& table);

// The columns every platform lists, in this order: PORT (what --com takes),
// DESCRIPTION, USB, VID, PID, SERIAL (USB identifiers in lower-case hex).
enum PortColumn : size_t { kPortColumn, kDescriptionColumn, kUsbColumn, kVidColumn, kPidColumn, kSerialColumn };
SPortTable EmptyPortTable();

// A USB device's vendor, product and serial number as a Windows device
// interface path carries them ("\\?\usb#vid_0403&pid_6001#A50285BI#{...}");
// empty where the path does not say (the serial of a composite device's
// interface is an instance number, not a serial).
struct SUsbIds {
    std::string vid, pid, serial;
};
SUsbIds UsbIdsInDevicePath(std::string_view path);
// Four hexadecimal digits, as a USB vendor or product identifier is written.
bool IsUsbId(std::string_view text);

// The records of the Windows enumeration in those columns: the friendly
// name describes the port, and the port is taken from it where the
// enumeration left it empty, as the dialog's COM list does.
SPortTable PortTableOf(const std::vector<SSerInfo>& ports);

}  // namespace vantix::cli
