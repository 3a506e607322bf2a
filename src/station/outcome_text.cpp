/*
 * Builds the operator's wording for a run's outcome. StepText and CodeText supply the pieces
 * shared by the short reason, which goes into the record, and the full sentence shown as an error.
 * Both of those look at the outcome's flags before the failure source, so the source counts only
 * when no flag has settled the matter.
 */
#include "station/outcome_text.h"

#include <cstdio>

namespace vantix::station {

std::string StepText(const SRunOutcome& outcome)
{
    std::string step = RunStageName(outcome.stage);
    // Packet 0 means that none is known, and the stage name then stands alone.
    if (outcome.stage == RunStage::Data && outcome.failedPacket) step += " packet " + std::to_string(outcome.failedPacket);
    return step;
}

std::string CodeText(const SRunOutcome& outcome, uint8_t portByte)
{
    char code[8];
    // Two digits at least, so code 4 reads "04" and 13 reads "0D".
    std::snprintf(code, sizeof code, "%02X", outcome.failure.code);
    return std::string("code ") + code + ", " + AckCodeMeaning(outcome.failure.code, portByte);
}

std::string OutcomeReason(const SRunOutcome& outcome, uint8_t portByte)
{
    if (outcome.succeeded) return "";
    if (outcome.refused) return "target bytes or image refused";
    if (outcome.linkTimedOut) return "no answer to the link";
    // Comes before the switch, so a stopped run reads as stopped whatever its failure source
    // holds.
    if (outcome.stopped) return "stopped in the " + StepText(outcome);
    switch (outcome.failure.source) {
    case AckSource::Device: return StepText(outcome) + ": " + CodeText(outcome, portByte);
    case AckSource::Damaged: return StepText(outcome) + ": damaged answer";
    case AckSource::PortLost: return StepText(outcome) + ": port gone";
    case AckSource::OutOfStep: return StepText(outcome) + ": answers out of step";
    default: return StepText(outcome) + ": no answer";
    }
}

std::string FailureText(const SRunOutcome& outcome, uint8_t portByte, const std::string& port)
{
    // An empty text tells ExplainOutcome to show no line here; it words link time-outs and stops
    // in messages of its own.
    if (outcome.succeeded || outcome.refused || outcome.linkTimedOut || outcome.stopped) return "";
    const std::string on = " on " + port;
    switch (outcome.failure.source) {
    case AckSource::Device:
        return "the boot loader" + on + " refused the " + StepText(outcome) + " with " + CodeText(outcome, portByte);
    case AckSource::Damaged: return "the answer to the " + StepText(outcome) + on + " arrived damaged";
    case AckSource::PortLost: return "the serial port " + port + " went away during the " + StepText(outcome);
    case AckSource::OutOfStep:
        return "the boot loader" + on + " kept answering the " + StepText(outcome) +
               " more often than it was asked: stray answers on the line (another program using the port?)";
    default: return "the boot loader" + on + " did not answer the " + StepText(outcome);
    }
}

}  // namespace vantix::station
