#pragma once
// What `vantix update` is asked to do: the options, and with --station the
// station file under them, read and checked into one plan before any port
// is opened; CUpdateCommand (cmd_update.cpp) then serves it on the terminal.

#include <optional>
#include <string>

#include "cli/args.h"
#include "station/line_settings.h"

namespace vantix::cli {

// What the command line (and a station file) asks of vantix update, checked.
// Each setting of the table (station/line_settings.h) comes from its
// default, then the environment, then the station file, then its option.
struct SUpdatePlan {
    station::SLineSetup setup;   // the ports, the image and how each board is served
    bool sim = false;
    bool quiet = false;
    bool verbose = false;
    std::string deviceInTarget;  // said when the target bytes name a device
};

// A step that ends the command gives its exit status; one that goes on, none.
using StepEnd = std::optional<int>;

// Reads the command line, and the station file it names, into `plan`. A
// usage error is told on standard error and ends the command with its status.
StepEnd ParseUpdatePlan(const CArgs& args, SUpdatePlan& plan);

// A standard stream that writes into the image (the shell's `2>> fw.bin`) is
// refused before anything is written: the log would be sent as firmware.
StepEnd RefuseStreamsIntoImage(const std::string& image);

}  // namespace vantix::cli
