#include "cli/port_table.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>

namespace vantix::cli {

namespace {


// Terminal columns: East Asian wide characters (Chinese port names, for one) take two.
bool IsWide(uint32_t code)
{
    return (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
           (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
           (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
           (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x1F300 && code <= 0x1F64F) ||
           (code >= 0x20000 && code <= 0x3FFFD);
}

size_t DisplayWidth(std::string_view text)
{
    size_t width = 0;
    size_t i = 0;
    while (i < text.size()) {
        const size_t length = record::Utf8SequenceLength(text.substr(i));
        if (length <= 1) {
            ++width;
            ++i;
            continue;
        }
        uint32_t code = static_cast<uint8_t>(text[i]) & (0x7Fu >> length);
        for (size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<uint8_t>(text[i + k]) & 0x3Fu);
        width += IsWide(code) ? 2 : 1;
        i += length;
    }
    return width;
}

std::string CellText(const PortCell& cell)
{
    if (const auto* flag = std::get_if<bool>(&cell)) return *flag ? "yes" : "no";
    // Empty text and no value look alike here; CellJson keeps them apart as "" and null.
    if (const auto* text = std::get_if<std::string>(&cell)) return text->empty() ? "-" : *text;
    return "-";
}

std::string CellJson(const PortCell& cell)
{
    if (const auto* flag = std::get_if<bool>(&cell)) return *flag ? "true" : "false";
    if (const auto* text = std::get_if<std::string>(&cell)) return record::JsonQuote(*text);
    return "null";
}

}  // namespace


std::string FormatPortTableText(const SPortTable& table)
{
    if (table.rows.empty()) return "no serial ports found\n";
    std::vector<std::vector<std::string>> lines;
    std::vector<std::string> header;
    for (const SPortColumn& column : table.columns) header.push_back(column.header);
    lines.push_back(std::move(header));
    for (const auto& row : table.rows) {
        std::vector<std::string> line;
        for (const PortCell& cell : row) line.push_back(CellText(cell));
        lines.push_back(std::move(line));
    }
    // Widths need a pass over all lines, header included, before the first line can be written.
    std::vector<size_t> widths(table.columns.size(), 0);
    for (const auto& line : lines)
        for (size_t c = 0; c < line.size() && c < widths.size(); ++c)
            widths[c] = std::max(widths[c], DisplayWidth(line[c]));
    std::string out;
    for (const auto& line : lines) {
        for (size_t c = 0; c < line.size(); ++c) {
            out += line[c];
            // The last cell gets no padding, so lines carry no trailing spaces.
            if (c + 1 == line.size()) break;
            // Two spaces separate columns: "COM3" in a column five wide gets 5 - 4 + 2 = 3.
            out.append(widths[c] - DisplayWidth(line[c]) + 2, ' ');
        }
        out += '\n';
    }
    return out;
}

std::string FormatPortTableJson(const SPortTable& table)
{
    if (table.rows.empty()) return "[]\n";
    std::string out = "[\n";
    for (size_t r = 0; r < table.rows.size(); ++r) {
        out += "  {";
        const auto& row = table.rows[r];
        for (size_t c = 0; c < table.columns.size(); ++c) {
            if (c) out += ", ";
            out += record::JsonQuote(table.columns[c].key) + ": " + CellJson(c < row.size() ? row[c] : PortCell{});
        }
        out += r + 1 < table.rows.size() ? "},\n" : "}\n";
    }
    out += "]\n";
    return out;
}

SPortTable EmptyPortTable()
{
    SPortTable table;
    // The order must match the PortColumn enumeration, whose values index the cells of a row.
    table.columns = {{"PORT", "port"}, {"DESCRIPTION", "description"}, {"USB", "usb"},
                     {"VID", "vid"},   {"PID", "pid"},                 {"SERIAL", "serial"}};
    return table;
}

SPortTable PortTableOf(const std::vector<SPortRecord>& ports)
{
    SPortTable table = EmptyPortTable();
    for (const SPortRecord& port : ports) {
        std::vector<PortCell> row(table.columns.size());
        row[kPortColumn] = port.name;
        row[kDescriptionColumn] = port.description;
        row[kUsbColumn] = port.usb;
        if (!port.vid.empty()) row[kVidColumn] = port.vid;
        if (!port.pid.empty()) row[kPidColumn] = port.pid;
        if (!port.serial.empty()) row[kSerialColumn] = port.serial;
        table.rows.push_back(std::move(row));
    }
    return table;
}

}  // namespace vantix::cli
