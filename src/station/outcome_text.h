#pragma once
// What the command says about a run's outcome: where it failed, what the boot
// loader's code means, in words for standard error, the summary and the report.

#include <cstdint>
#include <string>

#include "protocol/update_run.h"

namespace vantix::station {

// The failing step as the operator knows it: "erase", "data packet 3".
std::string StepText(const SRunOutcome& outcome);
// "code 0D, the erase failed"
std::string CodeText(const SRunOutcome& outcome, uint8_t portByte);
// A run that did not succeed, in a few words ("data packet 1: code 04, a
// wrong value"); "" after success. Not for a port that did not open.
std::string OutcomeReason(const SRunOutcome& outcome, uint8_t portByte);
// The error line of a failed run on `port` ("the boot loader on COM3 refused
// the erase with code 0D, the erase failed"); "" where it has none to add
// (success, refusal, link time-out, stop).
std::string FailureText(const SRunOutcome& outcome, uint8_t portByte, const std::string& port);

}  // namespace vantix::station
