#pragma once
// The COM list of the main dialog, without the window: the entry text for
// each port record, the order the sorted combo box (CBS_SORT) gives
// them, which entry RefreshPortList selects again, and the port name that
// OpenSelectedPort takes from the selected entry.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "serial/port_records.h"

namespace vantix {

// "COM1 Communications Port " for the friendly name "Communications Port (COM1)":
// the port, one blank, the name before "(COM". A name without "(COM" gives " ".
std::string PortEntryFor(std::string_view friendly);

// CBS_SORT's order: case ignored, so "COM10 ..." comes before "COM2 ...".
bool PortEntryLess(std::string_view a, std::string_view b);

// One entry per record, from its description (the friendly name), sorted as
// the combo box shows them.
std::vector<std::string> BuildPortEntries(const std::vector<SPortRecord>& ports);

// The entry to select after a refresh, or -1 for none. With `strCom` empty,
// entry 0; otherwise the first entry that begins with `strCom` (case
// ignored), searched from entry 1 to the end and then entry 0, as
// CB_SELECTSTRING from index 0 does.
int PortEntryToSelect(const std::vector<std::string>& entries, std::string_view strCom);

// "COM12" from "COM12 USB Serial Port ": the first three characters and
// the digits that follow them. None for a text shorter than three characters.
std::optional<std::string> PortNameOfEntry(std::string_view strCom);

}  // namespace vantix
