#include "protocol/run_settings.h"

namespace vantix {

}  // namespace vantix
