// vantix sim on Linux and macOS: the device serves its line from its own
// thread while this one waits for a stop signal or the first stop packet.

#include "cli/sim_serve.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/commands.h"
#include "sim/sim_device.h"

namespace vantix::cli {

namespace {

volatile sig_atomic_t g_stopSignal = 0;

constexpr int kLastAnswerReadMs = 1000;

void OnStopSignal(int signal) { g_stopSignal = signal; }

void Install(int signal)
{
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

}  // namespace

int ServeSim(const SSimCommand& command)
{
    // A hang-up of the terminal it runs in ends it as a stop does, so that
    // a --link it made goes away with it.
    Install(SIGINT);
    Install(SIGTERM);
    Install(SIGHUP);
    CSimDevice device(command.options);
    std::string error;
    const bool started =
        command.devicePath.empty() ? device.StartOnPty(&error) : device.StartOnDevice(command.devicePath, &error);
    if (!started) {
        std::fprintf(stderr, "vantix sim: %s\n", error.c_str());
        return kExitRunFailed;
    }
    // The port appears: an existing file is never replaced.
    if (!command.linkPath.empty() && ::symlink(device.DevicePath().c_str(), command.linkPath.c_str()) != 0) {
        std::fprintf(stderr, "vantix sim: cannot make the link %s: %s\n", command.linkPath.c_str(), std::strerror(errno));
        device.Stop();
        return kExitRunFailed;
    }
    std::printf("%s\n", device.DevicePath().c_str());
    std::fflush(stdout);

    // Without --once no count is ever reached: the wait is only a pause
    // between looks at the stop signal.
    const uint32_t stops = command.once ? 1 : UINT32_MAX;
    bool stopsReached = false;
    while (!g_stopSignal && device.Serving() && !stopsReached) stopsReached = device.WaitForStop(100, stops);
    device.Stop();
    // The host reads the last answer before the line closes under it.
    if (stopsReached) device.WaitUntilAnswersRead(kLastAnswerReadMs);
    // And goes away, before the line closes, unless the link is no longer ours.
    if (!command.linkPath.empty()) {
        char target[4096];
        const ssize_t n = ::readlink(command.linkPath.c_str(), target, sizeof target - 1);
        if (n >= 0 && std::string(target, static_cast<size_t>(n)) == device.DevicePath()) ::unlink(command.linkPath.c_str());
    }

    const SSimReport report = device.Report();
    std::fprintf(stderr, "vantix sim: frames %u, sessions %u, stops %u, torn frames %u%s\n",
                 unsigned(report.framesReceived), unsigned(report.sessions), unsigned(report.stopsReceived),
                 unsigned(report.tornFrames), report.vanished ? ", the line vanished" : "");
    if (!command.options.boards.empty()) {
        size_t finished = 0;
        for (const SSimSession& board : report.boardsDone) finished += board.ended ? 1 : 0;
        std::fprintf(stderr, "vantix sim: boards %zu of %zu left the line, %zu of them finished\n",
                     report.boardsDone.size(), command.options.boards.size(), finished);
    }
    if (const std::string fileError = device.FileError(); !fileError.empty()) {
        std::fprintf(stderr, "vantix sim: %s\n", fileError.c_str());
        return kExitRunFailed;
    }
    return kExitOk;
}

}  // namespace vantix::cli
