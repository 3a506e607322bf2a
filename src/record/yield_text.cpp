/*
 * Splits permille into whole percent and tenth by integer division: 958 gives "95.8%".
 */
#include "record/yield_text.h"

namespace vantix::record {

std::string YieldText(const std::optional<uint64_t>& permille)
{
    if (!permille) return "-";
    return std::to_string(*permille / 10) + "." + std::to_string(*permille % 10) + "%";
}

}  // namespace vantix::record
