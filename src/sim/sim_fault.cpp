/*
 * Turns the text form of simulated faults into SSimFault values and back, with one table of action
 * names serving both directions. A list is cut at its commas and each piece parsed alone; a piece
 * is split at the first colon into packet and action, and the action at its first equals sign into
 * name and value. The first problem ends the parse: its message goes to the caller's error string,
 * if there is one, and no faults are returned, not even those already read.
 */
#include "sim/sim_fault.h"

#include <charconv>

#include "base/hex.h"
#include "base/whole_number.h"

namespace vantix {

namespace {

struct SActionName {
    const char* name;
    SSimFault::Action action;
    bool takesValue;
    bool valueOptional;  // "noise" alone is the endless kind
};

// NoiseEndless has no row: the parser derives it from "noise" without a value, and FormatSimFault
// writes its name itself. A new action needs a row here and, if it takes a value, a case in both
// switches.
constexpr SActionName kActions[] = {
    {"code", SSimFault::Action::Code, true, false},
    {"byte", SSimFault::Action::Byte, true, false},
    {"silent", SSimFault::Action::Silent, false, false},
    {"twice", SSimFault::Action::Twice, false, false},
    {"noise", SSimFault::Action::Noise, true, true},
    {"delay", SSimFault::Action::Delay, true, false},
    {"late", SSimFault::Action::Late, true, false},
    {"vanish", SSimFault::Action::Vanish, false, false},
};

// The value of an action, when it is a whole number within [low, high].
bool TakeNumber(std::string_view text, uint32_t low, uint32_t high, uint32_t& value)
{
    const std::optional<uint32_t> number = ParseWholeNumber<uint32_t>(text, low, high);
    if (number) value = *number;
    return number.has_value();
}

bool ParseHexByte(std::string_view text, uint32_t& value)
{
    // Exactly two digits, so "5" and "05A" are refused. The end check below catches a bad second
    // digit: "5G" converts to 5 but stops after one character.
    if (text.size() != 2) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + 2, value, 16);
    return error == std::errc{} && end == text.data() + 2;
}

// Returns the empty optional so that a caller can report and leave in one statement. A null error
// only drops the message.
std::optional<SSimFault> Refuse(std::string* error, std::string_view text, const std::string& why)
{
    // Appended piece by piece: GCC 12 warns falsely about "literal" + string at -O3.
    if (error) *error = std::string("fault '").append(text).append("': ").append(why);
    return std::nullopt;
}

}  // namespace

std::optional<SSimFault> ParseSimFault(std::string_view text, std::string* error)
{
    // For "5+:delay=20" the packet part is "5+" and the action part "delay=20"; the plus sign is
    // then taken off, leaving 5 with fromThenOn set.
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return Refuse(error, text, "expected PACKET:ACTION or PACKET+:ACTION");
    std::string_view packet = text.substr(0, colon);
    SSimFault fault;
    if (!packet.empty() && packet.back() == '+') {
        fault.fromThenOn = true;
        packet.remove_suffix(1);
    }
    if (!TakeNumber(packet, 1, UINT32_MAX, fault.packet))
        return Refuse(error, text, "the packet number must be 1 or more");

    std::string_view action = text.substr(colon + 1);
    std::string_view value;
    const size_t eq = action.find('=');
    // Kept apart from the value's text, so that "code=" counts as having a value, though an empty
    // one, and "code" as having none.
    const bool hasValue = eq != std::string_view::npos;
    if (hasValue) {
        value = action.substr(eq + 1);
        action = action.substr(0, eq);
    }
    const SActionName* known = nullptr;
    for (const SActionName& a : kActions)
        if (action == a.name) known = &a;
    if (!known)
        return Refuse(error, text,
                      std::string("unknown action '")
                          .append(action)
                          .append("' (code=C, byte=HH, silent, twice, noise[=N], delay=MS, late=MS, vanish)"));
    fault.action = known->action;
    if (!hasValue) {
        if (known->takesValue && !known->valueOptional) return Refuse(error, text, std::string("'").append(action).append("' needs a value"));
        // "4:noise" becomes NoiseEndless, while "4:noise=3" stays Noise with a count of 3.
        if (known->action == SSimFault::Action::Noise) fault.action = SSimFault::Action::NoiseEndless;
        return fault;
    }
    if (!known->takesValue) return Refuse(error, text, std::string("'").append(action).append("' takes no value"));
    // Only actions given a value they accept get this far; the others have returned above.
    switch (fault.action) {
    case SSimFault::Action::Code:
        if (!TakeNumber(value, 0, 15, fault.value)) return Refuse(error, text, "the code must be 0 to 15");
        break;
    case SSimFault::Action::Byte:
        if (!ParseHexByte(value, fault.value)) return Refuse(error, text, "the byte must be two hexadecimal digits");
        break;
    case SSimFault::Action::Noise:
        // A bound keeps a typo from flooding the line for minutes.
        if (!TakeNumber(value, 1, 65536, fault.value)) return Refuse(error, text, "the noise count must be 1 to 65536");
        break;
    case SSimFault::Action::Delay:
    case SSimFault::Action::Late:
        if (!TakeNumber(value, 0, 3600000, fault.value))
            return Refuse(error, text, std::string("the ").append(known->name).append(" must be 0 to 3600000 ms"));
        break;
    default: break;
    }
    return fault;
}

std::optional<std::vector<SSimFault>> ParseSimFaultList(std::string_view text, std::string* error)
{
    std::vector<SSimFault> faults;
    // No faults is a valid result, distinct from the nullopt of a malformed list.
    if (text.empty() || text == "-") return faults;
    for (;;) {
        const size_t comma = text.find(',');
        // Without a further comma, comma is npos and substr takes all the rest. After a trailing
        // comma the rest is empty, which ParseSimFault refuses for lack of a colon.
        const std::optional<SSimFault> fault = ParseSimFault(text.substr(0, comma), error);
        if (!fault) return std::nullopt;
        faults.push_back(*fault);
        if (comma == std::string_view::npos) return faults;
        text.remove_prefix(comma + 1);
    }
}

std::string FormatSimFault(const SSimFault& fault)
{
    std::string text = std::to_string(fault.packet);
    text.append(fault.fromThenOn ? "+:" : ":");
    // Adds nothing for NoiseEndless, which the switch below names instead.
    for (const SActionName& a : kActions)
        if (a.action == fault.action) text += a.name;
    switch (fault.action) {
    case SSimFault::Action::Code: text.append("=").append(std::to_string(fault.value)); break;
    case SSimFault::Action::Byte:
        text += "=";
        text += HexDigit(fault.value >> 4);
        text += HexDigit(fault.value);
        break;
    case SSimFault::Action::Noise: text.append("=").append(std::to_string(fault.value)); break;
    case SSimFault::Action::NoiseEndless: text += "noise"; break;
    case SSimFault::Action::Delay:
    case SSimFault::Action::Late: text.append("=").append(std::to_string(fault.value)); break;
    default: break;
    }
    return text;
}

}  // namespace vantix
