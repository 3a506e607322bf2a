// Loading an image file and checking it against the kind of target before
// anything is sent.

#include <algorithm>
#include <limits>
#include <new>

#include "image/fw_cipher.h"
#include "image/image_checks.h"
#include "image/image_crc.h"
#include "image/image_file.h"
#include "protocol/update_run.h"

namespace vantix {

namespace {

enum : uint8_t { kKindMcu = 0xA, kKindCpld = 0xC, kKindEeprom = 0xE, kKindFlash = 0xF };

constexpr const char* kOpenFileErr = "Open file err !";

void LogImageSize(CUpdateRun& run, uint32_t size)
{
    // Digits grouped in threes, one log piece per group, all on one line.
    if (size < 1000) {
        run.AddLog("File size : %u\r\n", size);
    } else if (size < 1000000) {
        run.AddLog("File size : %3u,", size / 1000);
        run.AddLog("%03u\r\n", size % 1000);
    } else {
        run.AddLog("File size : %u,", size / 1000000);
        run.AddLog("%03u,", size / 1000 % 1000);
        run.AddLog("%03u\r\n", size % 1000);
    }
}

uint32_t ClampedSize(uint64_t length)
{
    return static_cast<uint32_t>(std::min<uint64_t>(length, std::numeric_limits<uint32_t>::max()));
}

// Reads the file again for the check of its plain form. What the first read
// saw was decrypted in place; the buffer keeps its size, so a file that has
// changed its length since is refused rather than read in part.
bool ReadAgain(CUpdateRun& run, CImageFile& file)
{
    file.Close();
    uint64_t length = 0;
    if (!file.Open(run.m_strPath) || !file.Length(length)) {
        run.ShowMsg(MessageKind::Error, "%s", kOpenFileErr);
        return false;
    }
    run.m_imageSize = ClampedSize(length);
    if (length != run.m_imageData.size() || !file.ReadFromStart(run.m_imageData.data(), run.m_imageData.size())) {
        run.ShowMsg(MessageKind::Error, "%s", kOpenFileErr);
        return false;
    }
    return true;
}

bool CheckMcuTarget(CUpdateRun& run, uint8_t portByte, CImageFile& file)
{
    std::vector<uint8_t>& image = run.m_imageData;
    if (image.size() % 4 != 0) {
        run.ShowMsg(MessageKind::Error, "STM *.bin len err,the length is a multiple of 4!");
        return false;
    }
    run.m_imageEnd = run.CheckMcuImage(image.data(), image.size());
    if (run.m_imageEnd != -1) {
        run.m_fwEncrypted = true;
        run.SetStatus("MCU Fw encrypt\r\n");
        run.AddLog("@@@@@ MCU fw is encrypted\r\n");
        // Back to the bytes of the file, which are what goes out.
        EncryptFwBuffer(image.data(), image.size(), run.Settings().fwKey);
    } else {
        if (!ReadAgain(run, file)) return false;
        run.m_imageEnd = run.CheckMcuImage(image.data(), image.size());
        if (run.m_imageEnd == -1) {
            run.ShowMsg(MessageKind::Error, "STM *.bin end format err !");
            return false;
        }
        run.m_fwEncrypted = false;
        run.SetStatus("MCU Fw Unencrypt\r\n");
        run.AddLog("@@@@@ MCU fw is not encrypted\r\n");
    }

    run.m_imageAddr = static_cast<uint32_t>(run.m_imageEnd) - run.m_imageSize;
    run.AddLog("File start : 0x%X\r\n", run.m_imageAddr);
    const bool bootLoaderImage = (portByte & 0x0F) == 0;
    if (bootLoaderImage && run.m_imageAddr != 0) {
        run.ShowMsg(MessageKind::Error, "Bootloader start add 0x%X err !", run.m_imageAddr);
        return false;
    }
    if (!bootLoaderImage && run.m_imageAddr == 0) {
        run.ShowMsg(MessageKind::Error, "Firmware start add 0x%X err !", 0u);
        return false;
    }
    return true;
}

bool CheckCpldTarget(CUpdateRun& run, CImageFile& file)
{
    std::vector<uint8_t>& image = run.m_imageData;
    run.m_imageAddr = 0;
    if (CUpdateRun::CheckCpldImage(image.data(), image.size()) == 0) {
        run.m_fwEncrypted = true;
        run.SetStatus("CPLD Fw encrypt\r\n");
        run.AddLog("@@@@@ CPLD fw is crypted\r\n");
        EncryptFwBuffer(image.data(), image.size(), run.Settings().fwKey);
        return true;
    }
    if (!ReadAgain(run, file)) return false;
    if (CUpdateRun::CheckCpldImage(image.data(), image.size()) != 0) {
        run.ShowMsg(MessageKind::Error, "FPGA *.vem start format err !");
        return false;
    }
    run.m_fwEncrypted = false;
    run.SetStatus("CPLD Fw Unencrypt\r\n");
    run.AddLog("@@@@@ CPLD fw is not encrypted\r\n");
    return true;
}

bool LoadAndCheck(CUpdateRun& run, uint8_t portByte)
{
    CImageFile file;
    uint64_t length = 0;
    if (!file.Open(run.m_strPath) || !file.Length(length)) {
        run.ShowMsg(MessageKind::Error, "%s", kOpenFileErr);
        return false;
    }
    run.m_imageSize = ClampedSize(length);
    if (length == 0) {
        run.ShowMsg(MessageKind::Error, "File is empty !");
        return false;
    }
    if (length > kMaxImageSize) {
        run.ShowMsg(MessageKind::Error, "File size %llu is too max !", static_cast<unsigned long long>(length));
        return false;
    }

    run.AddLog("File name : %s\r\n", run.m_strPath.c_str());
    LogImageSize(run, run.m_imageSize);

    std::vector<uint8_t>& image = run.m_imageData;
    try {
        image.resize(static_cast<size_t>(length));
    } catch (const std::bad_alloc&) {
        run.ShowMsg(MessageKind::Error, "Malloc err !");
        return false;
    }
    if (!file.ReadFromStart(image.data(), image.size())) {
        run.ShowMsg(MessageKind::Error, "%s", kOpenFileErr);
        return false;
    }
    run.AddLog("File crc  : %08X\r\n", ImageCrc(image.data(), image.size()));

    const uint8_t kind = portByte >> 4;
    if (kind == kKindMcu || kind == kKindCpld) DecryptFwBuffer(image.data(), image.size(), run.Settings().fwKey);

    switch (kind) {
    case kKindMcu: return CheckMcuTarget(run, portByte, file);
    case kKindCpld: return CheckCpldTarget(run, file);
    case kKindEeprom:
        // The transfer encrypts an EDID block, whatever an earlier load left.
        run.m_fwEncrypted = false;
        run.m_imageAddr = 0;
        if (!HasEdidHeader(image.data(), image.size())) run.ShowMsg(MessageKind::Warning, "EDID format err start !");
        return true;
    case kKindFlash:
        run.m_fwEncrypted = true;
        run.m_imageAddr = 0;
        run.SetStatus("HTML Fw\r\n");
        return true;
    default:
        // Not looked into; sent encrypted from address 0, whatever an earlier load left.
        run.m_fwEncrypted = false;
        run.m_imageAddr = 0;
        return true;
    }
}

}  // namespace

bool CUpdateRun::LoadFirmware(uint8_t portByte)
{
    m_output.ProgressBusy();
    // Only this load's bytes may be sent; an earlier load's go first.
    std::vector<uint8_t>().swap(m_imageData);
    const bool passed = LoadAndCheck(*this, portByte);
    if (!passed) std::vector<uint8_t>().swap(m_imageData);
    return passed;
}

int32_t CUpdateRun::CheckMcuImage(const uint8_t* image, size_t length)
{
    if (!HasVectorTable(image, length)) {
        // Also for an image too short to hold the vector table at all.
        AddLog("@@@@@ File start format err !\r\n");
        return -1;
    }
    const std::optional<size_t> trailer = FindRegionTrailer(image, length);
    if (!trailer) {
        AddLog("@@@@@ File end format err !\r\n");
        return -1;
    }
    return static_cast<int32_t>(FlashOffset(ImageWord(image, *trailer + 4)));
}

int CUpdateRun::CheckCpldImage(const uint8_t* image, size_t length)
{
    return HasCpldMarker(image, length) ? 0 : -1;
}

}  // namespace vantix
