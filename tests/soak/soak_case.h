#pragma once
// One case of the soak test: an image of some kind and size, the target-port
// text, and the faults the simulated boot loader makes, all drawn from one
// seed so that a failing case can be replayed from its seed alone.

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/update_run.h"
#include "sim/sim_engine.h"
#include "support/image_builder.h"

namespace vantix::test {

// The read time-outs of the soak's runs: short, so that silence is cheap, yet
// every try of erase, data and stop outwaits the latest answer the faults
// make (the erase's 30 reads of 13 ms against 250 ms). Answers come at most
// kMaxLateMs late, well within the host's grace.
inline constexpr SRunTiming kSoakTiming{.linkReadConstantMs = 20, .readConstantMs = 10, .lateAnswerGraceMs = 300};
// After a killed run the link listens for strays for its read time-out, and
// after a link sent again until the late-answer grace has passed: the real
// ones, so that a device thread held up on a loaded machine still answers
// within them.
inline constexpr SRunTiming kSoakRestartTiming{.linkReadConstantMs = 100, .readConstantMs = 10, .lateAnswerGraceMs = 1000};
inline constexpr uint32_t kMaxLateMs = 250;

struct SSoakCase {
    uint64_t seed = 0;
    std::string kind;       // mcu, mcu-encrypted, boot-loader, cpld, cpld-encrypted, edid, html
    std::string port;       // the PORT text
    bool admin = false;
    Bytes file;             // what the file holds
    Bytes plain;            // what the device must end up holding
    std::vector<SSimFault> faults;
    uint32_t baudTiming = 0;
    // A run killed midway first (a process ended by kill -9), once the device
    // has received this many frames and killDelayMs more; the run checked is
    // the one started at once after it. 0: no killed run. The device is busy
    // with that frame for busyMs (erasing, say) before it answers it.
    uint32_t killAtFrame = 0;
    uint32_t killDelayMs = 0;
    uint32_t busyMs = 0;

    std::string FaultText() const;  // as the simulated device reads it
    const SRunTiming& Timing() const { return killAtFrame ? kSoakRestartTiming : kSoakTiming; }
    std::string Describe() const;
};

// The case a seed stands for.
SSoakCase MakeSoakCase(uint64_t seed);

// The longest the run may take, from the faults it meets, for a machine that
// runs slowFactor times slower than a quiet native one.
uint32_t RunBoundMs(const SSoakCase& c, double slowFactor);

// What is wrong with a finished run: empty when the outcome, the device and
// the log agree.
std::vector<std::string> CheckRun(const SSoakCase& c, const SRunOutcome& outcome, const SSimReport& device,
                                  const std::string& log, uint32_t elapsedMs, uint32_t boundMs);

// The run of a case in a process of its own, to be killed midway:
// `vantix_soak --host PORT FILE PORTTEXT ADMIN` runs it with these arguments.
std::vector<std::string> HostArgs(const SSoakCase& c, const std::string& port, const std::string& file);

// Seeds of the cases of a soak run, from its seed.
uint64_t CaseSeed(uint64_t runSeed, uint32_t index);

}  // namespace vantix::test
