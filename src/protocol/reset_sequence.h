#pragma once
// A reset sequence: how the adapter's DTR and RTS lines bring a board into
// its boot loader before the link, for boards wired that way (one line pulls
// the reset pin, the other holds the boot pin). Steps before the link, and
// steps after a link that succeeded (letting go of the boot pin).
//
// Written as steps separated by commas, without blanks:
//   dtr=1, dtr=0, rts=1, rts=0   assert (1) or release (0) the line; an
//                                asserted line is at its active level, which
//                                is a low pin on the usual adapters
//   wait=MS                      pause, 0 to 10000 milliseconds
//   link                         the link; what follows comes after it
// or by the name of a common sequence (NamedResetSequences).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantix {

struct SResetStep {
    enum class Kind : uint8_t { Dtr, Rts, Wait };
    Kind kind = Kind::Wait;
    uint32_t value = 0;  // 1 asserts a line, 0 releases it; milliseconds for a wait
    bool operator==(const SResetStep&) const = default;
};

struct SResetSequence {
    std::vector<SResetStep> beforeLink;
    std::vector<SResetStep> afterLink;  // only after a link that succeeded
    bool Empty() const { return beforeLink.empty() && afterLink.empty(); }
    bool operator==(const SResetSequence&) const = default;
};

struct SNamedResetSequence {
    const char* name;
    const char* steps;   // in the step syntax; "" for none
    const char* wiring;  // the boards it is for
};

inline constexpr uint32_t kMaxResetWaitMs = 10000;
inline constexpr size_t kMaxResetSteps = 64;

// The common sequences, "none" first.
std::span<const SNamedResetSequence> NamedResetSequences();

// A name of NamedResetSequences or steps. nullopt, and in `error` why, for
// anything else: an unknown name or step, a value out of range, an empty
// step, blanks, a second link.
std::optional<SResetSequence> ParseResetSequence(std::string_view text, std::string* error);

// The steps in the step syntax ("dtr=1,wait=100,dtr=0,link,rts=0"); "none"
// for an empty sequence. Parsing it gives the sequence back.
std::string ResetSequenceText(const SResetSequence& sequence);
// One part of a sequence, without "link": "dtr=1,wait=100,dtr=0".
std::string ResetStepsText(const std::vector<SResetStep>& steps);

}  // namespace vantix
