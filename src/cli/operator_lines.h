#pragma once
// The operator's lines on standard input for a station: serial numbers, and
// the word that a board is in place. Read line by line; on the terminal
// where the progress rows are drawn, read so that the rows make room for
// their echo first.

#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "cli/progress_board.h"
#include "station/line_station.h"

namespace vantix::cli {

// Where the lines go. The reader may outlive the command, blocked on its
// input, so it reaches the station only through this, which the command
// empties first.
struct SInputFeed {
    std::mutex lock;
    station::CLineStation* station = nullptr;
    // With CTerminalOutput::StreamLock() held: the progress rows while they
    // are drawn, and the lines typed on their terminal, read and not yet
    // given (and a part of one).
    CProgressBoard* board = nullptr;
    std::deque<std::string> typed;
    std::string partial;
};

// Standard input line by line, each line to `take`, until it ends.
void ReadLines(const std::function<void(const std::string&)>& take);
// With StreamLock held: the lines typed on the terminal and waiting, read
// into the feed; how many. The progress rows call it before each erase and
// draw (CProgressBoard::FollowTypedLines).
size_t ReadWaitingLines(SInputFeed& input);
// ReadLines for the terminal the rows are drawn on (FollowsTypedLines):
// whoever draws or erases them reads the lines waiting first, this reader
// too, which gives them to `take` once they are read.
void ReadTypedLines(SInputFeed& input, const std::function<void(const std::string&)>& take);

}  // namespace vantix::cli
