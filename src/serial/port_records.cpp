/*
 * Turns what a Windows port enumeration found into port records. PortRecordsOf takes names and
 * descriptions from the enumeration and hands each device path to UsbIdsInDevicePath, which
 * searches the text for the USB identifiers and checks them with IsUsbId. Nothing is kept between
 * calls.
 */
#include "serial/port_records.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/hex.h"

namespace vantix {

bool IsUsbId(std::string_view text)
{
    return text.size() == 4 && std::all_of(text.begin(), text.end(), [](char c) { return HexDigitValue(c) >= 0; });
}

SUsbIds UsbIdsInDevicePath(std::string_view path)
{
    const std::string lower = AsciiLower(path);
    const size_t vid = lower.find("vid_");
    const size_t pid = lower.find("pid_");
    // Both identifiers must be valid or all three fields stay empty. A path cut short after "vid_"
    // yields fewer than four characters, which IsUsbId rejects.
    if (vid == std::string::npos || pid == std::string::npos || !IsUsbId(lower.substr(vid + 4, 4)) ||
        !IsUsbId(lower.substr(pid + 4, 4)))
        return {};
    SUsbIds ids{lower.substr(vid + 4, 4), lower.substr(pid + 4, 4), ""};
    // "usb#vid_xxxx&pid_xxxx#SERIAL#{class}": the segment after the identifiers.
    const size_t idsEnd = lower.find('#', pid);
    // Positions found in the lowered copy index the original path too, so "A50285BI" keeps its
    // capitals. A segment with '&' is an instance number and leaves the serial empty.
    if (lower.starts_with("\\\\?\\usb#") && idsEnd != std::string::npos) {
        const size_t end = path.find('#', idsEnd + 1);
        if (end != std::string::npos) {
            const std::string_view segment = path.substr(idsEnd + 1, end - idsEnd - 1);
            if (!segment.empty() && segment.find('&') == std::string_view::npos) ids.serial = segment;
        }
    }
    return ids;
}

std::vector<SPortRecord> PortRecordsOf(const std::vector<SSerInfo>& ports)
{
    std::vector<SPortRecord> records;
    for (const SSerInfo& port : ports) {
        SPortRecord record;
        record.name = port.strPort.empty() ? ComPortInFriendlyName(port.strFriendly) : port.strPort;
        record.description = port.strFriendly.empty() ? port.strDesc : port.strFriendly;
        record.usb = port.bUsb;
        const SUsbIds ids = UsbIdsInDevicePath(port.strPath);
        record.vid = ids.vid;
        record.pid = ids.pid;
        record.serial = ids.serial;
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace vantix
