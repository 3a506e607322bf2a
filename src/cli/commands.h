#pragma once
// The sub-commands of vantix. Each takes the arguments after its own name and
// returns the process exit code.

namespace vantix::cli {

// Exit codes shared by the commands.
enum ExitCode : int {
    kExitOk = 0,
    kExitRunFailed = 1,   // the update failed after the port was opened
    kExitUsage = 2,
    kExitRefused = 3,     // PORT text or image refused before any byte was sent;
                          // vantix report: a report unreadable, or a line in it no record
    kExitPortFailed = 4,  // the port could not be opened
    kExitPortsFailed = 1, // vantix ports: the serial ports could not be listed
    // The work succeeded, but what it had to say could not all be written
    // (a reader gone, a full disk). Only ever in place of kExitOk: a failure
    // of the work itself tells more.
    kExitOutputLost = 5,
};

int RunCheck(int argc, char** argv);
int RunUpdate(int argc, char** argv);
int RunPorts(int argc, char** argv);
int RunSim(int argc, char** argv);
int RunReport(int argc, char** argv);

}  // namespace vantix::cli
