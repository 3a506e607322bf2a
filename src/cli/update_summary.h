#pragma once
// The end of vantix update: the exit status of the boards, the summary
// table, and the results in one line for when the log was lost.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "station/port_station.h"

namespace vantix::cli {

int ExitCodeOf(station::BoardEnd end);

// The results in one line, for the notice on standard error when standard
// output, and with it the result lines and the summary, was lost.
std::string ResultsText(const std::vector<station::SPortStation*>& stations, int worst,
                        bool boardAfterBoard);

// Several devices: device, result, time, bytes and reason, one line each.
void PrintSummary(const std::vector<station::SPortStation*>& stations);
// A station's summary: boards per port, and how many passed.
void PrintBoardSummary(const std::vector<station::SPortStation*>& stations, std::FILE* to);

}  // namespace vantix::cli
