#pragma once
// An output that holds what it is told until its owner knows whether it is
// wanted: told on another output in the same order, or dropped.

#include <string>
#include <vector>

#include "protocol/operator_output.h"

namespace vantix {

class CHeldOutput : public IOperatorOutput {
public:
    void Log(std::string_view piece) override { Hold(Kind::Log, MessageKind::Info, piece); }
    void AppendLogText(std::string_view text) override { Hold(Kind::Append, MessageKind::Info, text); }
    void ShowMessage(MessageKind kind, std::string_view text) override { Hold(Kind::Message, kind, text); }
    void ConsoleTrace(const SConsoleTrace& trace) override
    {
        Hold(Kind::Trace, MessageKind::Info, trace.text);
        m_held.back().gloss = trace.gloss;
    }
    void SetStatus(std::string_view text) override { Hold(Kind::Status, MessageKind::Info, text); }
    // Progress is of the moment: nothing to tell later.
    void ProgressBusy() override {}
    void ProgressRange(uint32_t) override {}
    void ProgressStep() override {}
    void ProgressSetPos(uint32_t) override {}

    // Tells `output` everything held, in order.
    void TellOn(IOperatorOutput& output) const;

private:
    enum class Kind : uint8_t { Log, Append, Message, Trace, Status };
    struct SHeld {
        Kind kind;
        MessageKind messageKind;
        std::string text;
        std::string gloss;  // of a trace
    };
    void Hold(Kind kind, MessageKind messageKind, std::string_view text)
    {
        m_held.push_back({kind, messageKind, std::string(text), {}});
    }

    std::vector<SHeld> m_held;
};

}  // namespace vantix
