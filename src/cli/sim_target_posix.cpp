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
}

CSimTarget::~CSimTarget() = default;

bool CSimTarget::Start(std::string* error)
{
    m_impl->device = std::make_unique<CSimDevice>(m_impl->options);
    return m_impl->device->StartOnPty(error);
}

std::string CSimTarget::DevicePath() const { return m_impl->device ? m_impl->device->DevicePath() : std::string(); }

bool CSimTarget::ConfirmImage(const CUpdateRun& run, std::FILE* out)
{
    // The image as the device must hold it: decrypted, unless the file was
    // plain already or is a flash bundle, which travels as it is.
    std::vector<uint8_t> plain = run.m_imageData;
    if (run.m_fwEncrypted && (run.m_portByte >> 4) != 0xF)
        DecryptFwBuffer(plain.data(), plain.size(), m_impl->options.key);

    m_impl->device->WaitForStop(2000, 1);
    const std::vector<uint8_t> stored = m_impl->device->Report().session.image;
    if (stored == plain) {
        std::fprintf(out, "sim: the simulated device holds the image's %zu plain bytes, identical\n", plain.size());
        return true;
    }
    const auto diff = std::mismatch(stored.begin(), stored.end(), plain.begin(), plain.end());
    std::fprintf(out, "error: sim: the simulated device holds %zu bytes, the image has %zu; first difference at byte %zu\n",
                 stored.size(), plain.size(), static_cast<size_t>(diff.first - stored.begin()));
    return false;
}

}  // namespace vantix::cli
