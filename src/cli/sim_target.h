#pragma once
// The built-in simulated device of `vantix update --sim`: a simulated boot
// loader on a pseudo-terminal of its own, and the check that it ended up
// holding exactly the image's plain bytes.

#include <memory>
#include <string>

#include "protocol/run_settings.h"
#include "protocol/update_run.h"

namespace vantix::cli {

class CSimTarget {
public:
    explicit CSimTarget(const SSettings& settings);
    ~CSimTarget();
    CSimTarget(const CSimTarget&) = delete;
    CSimTarget& operator=(const CSimTarget&) = delete;

    // Whether this system can make one at all (no pseudo-terminals on Windows).
    static bool Available();
    // False, with the reason, when no simulated device can be made here.
    bool Start(std::string* error);
    std::string DevicePath() const;
    // After a successful run: true when the device stored exactly the plain
    // bytes of the image the run sent. Says which on `out`.
    bool ConfirmImage(const CUpdateRun& run, std::FILE* out);

private:
    struct SImpl;
    std::unique_ptr<SImpl> m_impl;
};

}  // namespace vantix::cli
