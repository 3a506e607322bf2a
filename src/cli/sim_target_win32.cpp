#include "cli/sim_target.h"

namespace vantix::cli {

struct CSimTarget::SImpl {};

CSimTarget::CSimTarget(const SSettings&) {}

CSimTarget::~CSimTarget() = default;

bool CSimTarget::Available() { return false; }

bool CSimTarget::Start(std::string* error)
{
    // Windows has no pseudo-terminals to put a device on.
    *error = "not available on Windows; run 'vantix sim' on Linux or macOS and update through its port";
    return false;
}

std::string CSimTarget::DevicePath() const { return {}; }

bool CSimTarget::ConfirmImage(const CUpdateRun&, std::FILE*) { return false; }

}  // namespace vantix::cli
