#include "station/image_check.h"

#include "protocol/held_output.h"
#include "protocol/image_shown.h"
#include "station/refusal_text.h"

namespace vantix::station {

bool CheckStationImage(const SRunChoices& choices, uint8_t portByte, const SSettings& settings,
                       IOperatorOutput& output)
{
    CHeldOutput held;
    uint32_t size = 0;
    const SImageLoad load = LoadImageShown(choices.path, portByte, settings.fwKey, held, size);
    if (load.passed) return true;
    held.TellOn(output);
    output.ShowMessage(MessageKind::Info, ImageRefusalNote(load.fileFailure, portByte));
    return false;
}

}  // namespace vantix::station
