/*
 * Turns the text of a reset sequence into the steps before and after the link, and writes such
 * steps back as text. ParseResetSequence looks the text up among the named sequences first, then
 * refuses blanks and lone unknown words, and hands the rest to ParseSteps, which cuts it at the
 * commas and gives each piece but "link" to ParseStep. The first refusal ends the parse: its
 * reason goes to the caller's string and no partial sequence is returned.
 */
#include "protocol/reset_sequence.h"

#include "base/whole_number.h"

namespace vantix {

namespace {

// Held in reset for 100 ms, then 50 ms for the boot loader to start before
// the link; the boot pin is let go once the boot loader has answered.
constexpr SNamedResetSequence kNamed[] = {
    {"none", "", "the lines are left alone"},
    {"dtr-reset", "dtr=1,rts=1,wait=100,dtr=0,wait=50,link,rts=0", "DTR drives reset, RTS the boot pin"},
    {"rts-reset", "rts=1,dtr=1,wait=100,rts=0,wait=50,link,dtr=0", "RTS drives reset, DTR the boot pin"},
    {"dtr-pulse", "dtr=1,wait=100,dtr=0,wait=50", "DTR drives reset; a boot loader that listens after every reset"},
    {"rts-pulse", "rts=1,wait=100,rts=0,wait=50", "RTS drives reset; a boot loader that listens after every reset"},
};

// Returns false so that ParseStep can refuse and give the reason in one statement; callers that
// return an optional ignore the result. A null `error` drops the text.
bool Fail(std::string* error, std::string text)
{
    if (error) *error = std::move(text);
    return false;
}

std::string StepName(size_t index, std::string_view step)
{
    return "reset step " + std::to_string(index) + " '" + std::string(step) + "'";
}

// One step of the step syntax, numbered from 1 for the error text.
bool ParseStep(std::string_view step, size_t index, SResetStep& out, std::string* error)
{
    // Without '=' the position is npos, so the name is the whole step and hasValue is false: "dtr"
    // and "dtr=" are both refused, but as a known line lacking its value, not as an unknown step.
    const size_t equals = step.find('=');
    const std::string_view name = step.substr(0, equals);
    const bool hasValue = equals != std::string_view::npos;
    const std::string_view value = hasValue ? step.substr(equals + 1) : std::string_view();
    if (name == "dtr" || name == "rts") {
        if (!hasValue || (value != "0" && value != "1"))
            return Fail(error, StepName(index, step) + ": " + (name == "dtr" ? "DTR" : "RTS") + " takes 0 or 1, as " +
                                   std::string(name) + "=1");
        out.kind = name == "dtr" ? SResetStep::Kind::Dtr : SResetStep::Kind::Rts;
        out.value = value == "1" ? 1 : 0;
        return true;
    }
    if (name == "wait") {
        const std::optional<uint32_t> ms = ParseWholeNumber<uint32_t>(value, 0, kMaxResetWaitMs);
        if (!hasValue || !ms)
            return Fail(error, StepName(index, step) + ": wait takes 0 to " + std::to_string(kMaxResetWaitMs) +
                                   " milliseconds, as wait=100");
        out.kind = SResetStep::Kind::Wait;
        out.value = *ms;
        return true;
    }
    return Fail(error, StepName(index, step) + ": unknown step; the steps are dtr=0|1, rts=0|1, wait=MS and link");
}

std::string NamesText()
{
    std::string names;
    for (const SNamedResetSequence& named : kNamed) names.append(names.empty() ? "" : ", ").append(named.name);
    return names;
}

std::optional<SResetSequence> ParseSteps(std::string_view text, std::string* error)
{
    SResetSequence sequence;
    // Reached with the empty steps of "none"; ParseResetSequence refuses an empty text from the
    // caller before it gets here.
    if (text.empty()) return sequence;
    bool linked = false;
    size_t index = 0;
    for (size_t begin = 0;; ) {
        const size_t comma = text.find(',', begin);
        // A comma at the end leaves `begin` at the text's length, where substr still gives an
        // empty view: "dtr=1," is refused for its empty step 2.
        const std::string_view step = text.substr(begin, comma == std::string_view::npos ? text.npos : comma - begin);
        ++index;
        if (step.empty()) {
            Fail(error, "reset step " + std::to_string(index) + " is empty: two commas, or one at an end");
            return std::nullopt;
        }
        // The index counts "link" as well, so a sequence with a link holds at most 63 line and
        // wait steps.
        if (index > kMaxResetSteps) {
            Fail(error, "reset sequence: at most " + std::to_string(kMaxResetSteps) + " steps");
            return std::nullopt;
        }
        if (step == "link") {
            if (linked) {
                Fail(error, StepName(index, step) + ": the link comes only once");
                return std::nullopt;
            }
            // The link is not stored, it only switches the list that later steps join:
            // "dtr=1,link,rts=0" gives one step before and one after, and "link" alone gives an
            // empty sequence.
            linked = true;
        } else {
            SResetStep parsed;
            if (!ParseStep(step, index, parsed, error)) return std::nullopt;
            (linked ? sequence.afterLink : sequence.beforeLink).push_back(parsed);
        }
        if (comma == std::string_view::npos) break;
        begin = comma + 1;
    }
    return sequence;
}

}  // namespace

std::span<const SNamedResetSequence> NamedResetSequences() { return kNamed; }

std::optional<SResetSequence> ParseResetSequence(std::string_view text, std::string* error)
{
    for (const SNamedResetSequence& named : kNamed)
        if (text == named.name) return ParseSteps(named.steps, error);
    if (text.empty()) {
        Fail(error, "empty reset sequence; 'none' leaves the lines alone");
        return std::nullopt;
    }
    if (text.find_first_of(" \t\r\n") != std::string_view::npos) {
        Fail(error, "reset sequence '" + std::string(text) + "': no blanks, the steps are separated by commas only");
        return std::nullopt;
    }
    // A single word that is no step is most likely a misspelt name.
    const std::string_view word = text.substr(0, text.find_first_of(",="));
    // Equal sizes mean the text has neither ',' nor '='. A bare "dtr" or "wait" goes on to
    // ParseStep, whose error tells what value it takes.
    if (word.size() == text.size() && word != "link" && word != "dtr" && word != "rts" && word != "wait") {
        Fail(error, "unknown reset sequence '" + std::string(text) + "'; the named ones are " + NamesText() +
                        ", or write steps such as dtr=1,wait=100,dtr=0");
        return std::nullopt;
    }
    return ParseSteps(text, error);
}

std::string ResetStepsText(const std::vector<SResetStep>& steps)
{
    std::string text;
    for (const SResetStep& step : steps) {
        if (!text.empty()) text.push_back(',');
        switch (step.kind) {
        case SResetStep::Kind::Dtr: text += "dtr="; break;
        case SResetStep::Kind::Rts: text += "rts="; break;
        case SResetStep::Kind::Wait: text += "wait="; break;
        }
        text += std::to_string(step.value);
    }
    return text;
}

// With no steps before the link the text must still open with "link,", as in "link,rts=0";
// otherwise parsing it would put those steps before the link.
std::string ResetSequenceText(const SResetSequence& sequence)
{
    if (sequence.Empty()) return "none";
    std::string text = ResetStepsText(sequence.beforeLink);
    if (!sequence.afterLink.empty()) text += (text.empty() ? "link," : ",link,") + ResetStepsText(sequence.afterLink);
    return text;
}

}  // namespace vantix
