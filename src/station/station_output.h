#pragma once
// What a station tells its operator beside what each run tells: the run's
// own output, and a line per board.

#include <string_view>

#include "protocol/operator_output.h"

namespace vantix::station {

class IStationOutput : public IOperatorOutput {
public:
    // A whole log line that the quietest output shows too (a board's result).
    virtual void ResultLine(std::string_view text) = 0;
    // Writes out a last unfinished line.
    virtual void Flush() = 0;
};

}  // namespace vantix::station
