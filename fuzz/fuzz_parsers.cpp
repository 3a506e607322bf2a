// The parsers of text from outside: command-line options, hexadecimal
// settings, the simulated device's fault lists and reset sequences. What
// they accept must mean what it says.
//
// Input: a selector byte, then the text.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cli/args.h"
#include "protocol/reset_sequence.h"
#include "base/hex.h"
#include "protocol/run_settings.h"
#include "sim/sim_fault.h"

namespace {

void Options(const std::string& text)
{
    // Arguments are separated by NUL bytes, as the system hands them over.
    std::vector<std::string> words;
    size_t start = 0;
    for (size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
        words.push_back(text.substr(start, end - start));
    words.push_back(text.substr(start));
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    const vantix::cli::CArgs args(static_cast<int>(argv.size()), argv.data(),
                                  {{"com", true}, {"sim", false}, {"port", true}, {"key", true}, {"help", false}});
    if (!args.Error().empty()) return;
    for (const char* name : {"com", "sim", "port", "key", "help"})
        if (args.Has(name) == args.Values(name).empty()) __builtin_trap();
    if (args.Value("port") && *args.Value("port") != args.Values("port").back()) __builtin_trap();
}

void Hex(const std::string& text, size_t count)
{
    uint8_t bytes[16] = {};
    if (!vantix::ParseHexBytes(text, bytes, count)) return;
    if (text.size() != 2 * count) __builtin_trap();
    static const char kDigits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < count; ++i)
        if (std::toupper(static_cast<unsigned char>(text[2 * i])) != kDigits[bytes[i] >> 4] ||
            std::toupper(static_cast<unsigned char>(text[2 * i + 1])) != kDigits[bytes[i] & 0x0F])
            __builtin_trap();
}

void Faults(const std::string& text)
{
    const auto faults = vantix::ParseSimFaultList(text, nullptr);
    if (!faults) return;
    for (const vantix::SSimFault& f : *faults) {
        const auto again = vantix::ParseSimFault(vantix::FormatSimFault(f), nullptr);
        if (!again || again->packet != f.packet || again->fromThenOn != f.fromThenOn || again->action != f.action ||
            again->value != f.value)
            __builtin_trap();
    }
}

// An accepted sequence reads back as itself from its text, keeps its
// bounds, and its text is accepted only as written (no blanks, no empty steps).
void Reset(const std::string& text)
{
    const auto sequence = vantix::ParseResetSequence(text, nullptr);
    if (!sequence) return;
    if (sequence->beforeLink.size() + sequence->afterLink.size() > vantix::kMaxResetSteps) __builtin_trap();
    for (const auto* steps : {&sequence->beforeLink, &sequence->afterLink})
        for (const vantix::SResetStep& step : *steps)
            if (step.kind == vantix::SResetStep::Kind::Wait ? step.value > vantix::kMaxResetWaitMs : step.value > 1)
                __builtin_trap();
    const auto again = vantix::ParseResetSequence(vantix::ResetSequenceText(*sequence), nullptr);
    if (!again || *again != *sequence) __builtin_trap();
    if (text.find_first_of(" \t\r\n") != std::string::npos || text.find(",,") != std::string::npos) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    // Selector bytes 0xFC..0xFF are the reset sequences'; the rest keep their meaning.
    if (data[0] >= 0xFC) {
        Reset(text);
        return 0;
    }
    switch (data[0] % 3) {
    case 0: Options(text); break;
    case 1: Hex(text, 1 + (data[0] >> 2) % 16); break;
    default: Faults(text); break;
    }
    return 0;
}
