#include "protocol/held_output.h"

namespace vantix {

void CHeldOutput::TellOn(IOperatorOutput& output) const
{
    for (const SHeld& held : m_held) {
        switch (held.kind) {
        case Kind::Log: output.Log(held.text); break;
        case Kind::Append: output.AppendLogText(held.text); break;
        case Kind::Message: output.ShowMessage(held.messageKind, held.text); break;
        case Kind::Trace: output.ConsoleTrace({held.text, held.gloss}); break;
        case Kind::Status: output.SetStatus(held.text); break;
        }
    }
}

}  // namespace vantix
