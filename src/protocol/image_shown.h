#pragma once
// An image load as a run shows it: each step of image/image_load.h on the
// operator's output as it happens, the refusal and the warning as message
// boxes. `vantix check` shows a load the same way without a run.

#include <cstdint>
#include <string>

#include "image/image_load.h"
#include "protocol/operator_output.h"

namespace vantix {

// `size` follows the image's length as the load learns it: a message box
// leaves the progress display with the range that length gives.
SImageLoad LoadImageShown(const std::string& path, uint8_t portByte, const FwKey& key, IOperatorOutput& output,
                          uint32_t& size);
// The steps of a load made earlier, shown again as they were.
void ShowImageLoad(const SImageLoad& load, IOperatorOutput& output, uint32_t& size);

}  // namespace vantix
