#include "base/target_kind.h"
#include "cli/sim_target.h"

#include <algorithm>

#include "image/fw_cipher.h"
#include "sim/sim_device.h"

namespace vantix::cli {

struct CSimTarget::SImpl {
    SSimOptions options;
    std::unique_ptr<CSimDevice> device;
};

CSimTarget::CSimTarget(const SSettings& settings) : m_impl(std::make_unique<SImpl>())
{
    // The simulated boot loader knows the same key and preamble as the host.
    m_impl->options.key = settings.fwKey;
    m_impl->options.preamble = settings.linkPreamble;
    m_impl->options.keepTranscript = false;
}

CSimTarget::~CSimTarget() = default;

bool CSimTarget::Available() { return true; }

bool CSimTarget::Start(std::string* error)
{
    m_impl->device = std::make_unique<CSimDevice>(m_impl->options);
    return m_impl->device->StartOnPty(error);
}

std::string CSimTarget::DevicePath() const { return m_impl->device ? m_impl->device->DevicePath() : std::string(); }

bool CSimTarget::ConfirmImage(const CUpdateRun& run, std::FILE* out)
{
    // The image as the device must hold it: decrypted, unless the file was
    // plain already or is a flash bundle, which travels as it is. Compared a
    // block at a time, so an 8 MiB image is not held twice more.
    const std::vector<uint8_t>& file = run.ImageData();
    const SRunOutcome outcome = run.Outcome();
    const bool decrypt = outcome.image.encrypted && TargetKindOf(outcome.portByte) != TargetKind::Flash;

    m_impl->device->WaitForStop(2000, 1);
    const std::vector<uint8_t> stored = m_impl->device->Report().session.image;
    size_t same = 0;
    while (same < file.size() && same < stored.size()) {
        uint8_t block[kFwBlockSize];
        const size_t n = std::min(kFwBlockSize, file.size() - same);
        std::copy_n(file.data() + same, n, block);
        if (decrypt) DecryptFwBlock(block, n, m_impl->options.key);
        const size_t equal = static_cast<size_t>(
            std::mismatch(block, block + std::min(n, stored.size() - same), stored.begin() + same).first - block);
        same += equal;
        if (equal < n) break;
    }
    if (same == file.size() && stored.size() == file.size()) {
        std::fprintf(out, "sim: the simulated device holds the image's %zu plain bytes, identical\n", file.size());
        return true;
    }
    std::fprintf(out, "error: sim: the simulated device holds %zu bytes, the image has %zu; first difference at byte %zu\n",
                 stored.size(), file.size(), same);
    return false;
}

}  // namespace vantix::cli
