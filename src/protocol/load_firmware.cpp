// The run's image load: the image layer loads and checks the file, the run
// shows what it says in its order and keeps what it found.

#include "image/image_load.h"
#include "protocol/update_run.h"

namespace vantix {

bool CUpdateRun::LoadFirmware(uint8_t portByte)
{
    m_output.ProgressBusy();
    // Only this load's bytes may be sent; an earlier load's go first.
    std::vector<uint8_t>().swap(m_imageData);
    m_imageFileFailure.clear();
    // Each step is shown as the load reaches it: a long read shows its log first.
    SImageLoad load = LoadImageFile(m_strPath, portByte, m_settings.fwKey, [this](const SImageStep& step) {
        switch (step.kind) {
        case SImageStep::Kind::Log: AddLog("%s", step.text.c_str()); break;
        case SImageStep::Kind::Status: SetStatus(step.text); break;
        case SImageStep::Kind::Size: m_imageSize = step.size; break;
        case SImageStep::Kind::Notice:
            ShowMsg(step.notice == ImageNotice::Warning ? MessageKind::Warning : MessageKind::Error, "%s",
                    step.text.c_str());
            break;
        }
    });
    if (load.encrypted) m_fwEncrypted = *load.encrypted;
    if (load.startAddr) m_imageAddr = *load.startAddr;
    if (load.end) m_imageEnd = *load.end;
    m_imageFormat = load.format;
    m_imageFileFailure = std::move(load.fileFailure);
    if (load.passed) m_imageData = std::move(load.data);
    return load.passed;
}

}  // namespace vantix
