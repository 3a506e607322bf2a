// The image transfer: data packets of at most 128 bytes, one in flight,
// each acknowledged before the next.

#include <algorithm>
#include <array>

#include "image/fw_cipher.h"
#include "protocol/update_run.h"

namespace vantix {

namespace {
constexpr uint32_t kDataReadAttempts = 100;
}

SAck CUpdateRun::SendImageData()
{
    SAck ack;  // 8: an empty image sends nothing and fails
    m_bytesSent = 0;
    // The bytes LoadFirmware validated in this run, never the file as it is
    // now: a file rewritten since the load must not go out half old, half new.
    const std::vector<uint8_t>& image = ImageData();

    m_output.ProgressRange(ProgressUnits(m_image.size));
    AddLog("Send data...\r\n");

    std::array<uint8_t, kFrameHeader + kMaxDataPayload> frame{};
    const auto packets = static_cast<uint32_t>((image.size() + kMaxDataPayload - 1) / kMaxDataPayload);
    size_t offset = 0;
    while (offset < image.size()) {
        size_t n = std::min(image.size() - offset, kMaxDataPayload);
        uint8_t* payload = frame.data() + kFrameHeader;
        std::copy_n(image.data() + offset, n, payload);
        if (!m_image.encrypted) EncryptFwBlock(payload, n, m_settings.fwKey);
        frame[0] = kCmdData;
        frame[1] = FrameCheck(kCmdData, payload, n);
        frame[2] = static_cast<uint8_t>(n);
        const auto packet = static_cast<uint32_t>(offset / kMaxDataPayload) + 1;
        ack = m_exchange.SendCmd(frame.data(), kFrameHeader + n, kDataReadAttempts, {kCmdData, packet, packets});
        if (!ack.Is(kAckOk)) break;
        offset += n;
        m_bytesSent = offset;
        m_output.ProgressStep();
    }
    AddLog("Ack data %s !\r\n", ack.Is(kAckOk) ? "ok" : "err");
    m_exchange.ReportAck(ack);
    return ack;
}

}  // namespace vantix
