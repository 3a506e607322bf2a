#pragma once
// What `vantix update` is asked to do: the options, and with --station the
// station file under them, read and checked into one plan before any port
// is opened; CUpdateCommand (cmd_update.cpp) then serves it on the terminal.

#include <cstdint>
#include <optional>
#include <string>

#include "cli/args.h"
#include "image/fw_cipher.h"
#include "protocol/frame.h"
#include "station/line_station.h"

namespace vantix::cli {

// What the command line (and a station file) asks of vantix update, checked.
struct SUpdatePlan {
    station::SLineSetup setup;   // the ports, the image and how each board is served
    std::optional<std::string> stationFile;
    bool sim = false;
    bool quiet = false;
    bool verbose = false;
    std::string matchText;
    std::string deviceInTarget;  // said when the target bytes name a device
    // What the station file sets of what the environment sets too: the file
    // goes over the environment, the options over both.
    std::optional<int32_t> fileBaud;
    std::optional<FwKey> fileKey;
    std::optional<LinkPreamble> filePreamble;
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
