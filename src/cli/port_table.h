#pragma once
// What `vantix ports` prints: a table of ports with named columns, shown as
// aligned text for people or as a JSON array for programs.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "record/json_text.h"
#include "serial/port_records.h"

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

// The records in those columns.
SPortTable PortTableOf(const std::vector<SPortRecord>& ports);

}  // namespace vantix::cli
