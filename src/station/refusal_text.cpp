#include "base/target_kind.h"
#include "station/refusal_text.h"

#include <cstdio>


namespace vantix::station {

namespace {

constexpr const char* kOtherKinds =
    "; a CPLD file needs a Cx target, an EDID block an Ex target, an HTML bundle an Fx target";

constexpr const char* kMcuImage =
    "an ARM Cortex-M image (its vector table with the stack pointer in RAM and the reset vector in the "
    "flash, a region trailer that ends the image in the flash, a length that is a multiple of 4 and no more "
    "than that end, so no filler after the image), plain or encrypted with the firmware key, as a raw binary or as Intel HEX or S-records";

}  // namespace

std::string ImageRefusalText(uint8_t portByte)
{
    char target[8];
    std::snprintf(target, sizeof target, "%02X", portByte);
    const std::string named = std::string("the target byte ") + target + " names ";
    switch (TargetKindOf(portByte)) {
    case TargetKind::Mcu:
        if (IsBootLoaderImage(portByte))
            return named + "the MCU's boot loader, so the file must be a boot loader image: " + kMcuImage + kOtherKinds;
        return named + "an MCU application, so the file must be an application image: " + kMcuImage + kOtherKinds;
    case TargetKind::Cpld:
        return named + "a CPLD, so the file must be a CPLD file that begins with its three-byte marker, plain or "
                       "encrypted with the firmware key; an MCU image needs an Ax target";
    default:
        return named + "a target whose files are not checked: the file could not be read";
    }
}

std::string UncheckedImageText(uint8_t portByte)
{
    char target[8];
    std::snprintf(target, sizeof target, "%02X", portByte);
    const std::string named = std::string("the target byte ") + target + " names ";
    if (TargetKindOf(portByte) == TargetKind::Flash)
        return named + "a flash, whose HTML bundles are not checked: the file was read and is within the 8 MiB "
                       "limit, nothing in it was looked at";
    return named + "a target whose files are not checked: the file was read, nothing in it was looked at";
}

std::string ImageRefusalNote(const std::string& fileFailure, uint8_t portByte)
{
    return fileFailure.empty() ? ImageRefusalText(portByte) : fileFailure;
}

std::string ImageRefusalNote(const SRunOutcome& outcome)
{
    return ImageRefusalNote(outcome.image.fileFailure, outcome.portByte);
}

}  // namespace vantix::station
