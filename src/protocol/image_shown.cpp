#include "protocol/image_shown.h"

namespace vantix {

namespace {

void ShowStep(const SImageStep& step, IOperatorOutput& output, uint32_t& size)
{
    switch (step.kind) {
    case SImageStep::Kind::Log: output.Log(FormatPiece("%s", step.text.c_str())); break;
    case SImageStep::Kind::Status: output.SetStatus(step.text); break;
    case SImageStep::Kind::Size: size = step.size; break;
    case SImageStep::Kind::Notice:
        output.ShowMessage(step.notice == ImageNotice::Warning ? MessageKind::Warning : MessageKind::Error,
                           FormatPiece("%s", step.text.c_str()));
        output.ProgressRange(ProgressUnits(size));
        break;
    }
}

}  // namespace

SImageLoad LoadImageShown(const std::string& path, uint8_t portByte, const FwKey& key, IOperatorOutput& output,
                          uint32_t& size)
{
    output.ProgressBusy();
    // Each step is shown as the load reaches it: a long read shows its log first.
    return LoadImageFile(path, portByte, key, [&](const SImageStep& step) { ShowStep(step, output, size); });
}

void ShowImageLoad(const SImageLoad& load, IOperatorOutput& output, uint32_t& size)
{
    output.ProgressBusy();
    for (const SImageStep& step : load.steps) ShowStep(step, output, size);
}

}  // namespace vantix
