#pragma once
// What a station tells its operator beside what each run tells: the run's
// own output, and a line per board.

#include <string_view>

#include "protocol/operator_output.h"
#include "station/board_result.h"

namespace vantix::station {

class IStationOutput : public IOperatorOutput {
public:
    // A board's result: a whole log line that the quietest output shows too.
    virtual void BoardResult(const SBoardResult& result) = 0;
    // Writes out a last unfinished line.
    virtual void Flush() = 0;
};

}  // namespace vantix::station
