// Loading an image file and checking it against the kind of target before
// anything is sent.

#include "base/target_kind.h"
#include "image/image_load.h"

#include <algorithm>
#include <limits>
#include <new>

#include "base/format_text.h"
#include "image/image_checks.h"
#include "image/image_crc.h"
#include "image/image_file.h"
#include "image/image_text_formats.h"

namespace vantix {

namespace {


constexpr const char* kOpenFileErr = "Open file err !";

uint32_t ClampedSize(uint64_t length)
{
    return static_cast<uint32_t>(std::min<uint64_t>(length, std::numeric_limits<uint32_t>::max()));
}

// One load: the steps it records and the attributes it finds.
class CLoader {
public:
    CLoader(const std::string& path, uint8_t portByte, const FwKey& key, const ImageStepSink& onStep)
        : m_path(path), m_portByte(portByte), m_key(key), m_onStep(onStep)
    {
    }

    SImageLoad Run()
    {
        m_result.passed = LoadAndCheck();
        if (!m_result.passed) std::vector<uint8_t>().swap(m_result.data);
        return std::move(m_result);
    }

private:
    void Step(SImageStep step)
    {
        m_result.steps.push_back(std::move(step));
        if (m_onStep) m_onStep(m_result.steps.back());
    }
    void Log(std::string text) { Step({SImageStep::Kind::Log, std::move(text)}); }
    void Status(std::string text) { Step({SImageStep::Kind::Status, std::move(text)}); }
    bool Refuse(std::string text)
    {
        Step({SImageStep::Kind::Notice, std::move(text), ImageNotice::Error});
        return false;
    }
    // "Open file err !", as the log says it, and why, naming the file.
    bool RefuseFile()
    {
        m_result.fileFailure = m_file.FailureText();
        return Refuse(kOpenFileErr);
    }
    void Warn(std::string text) { Step({SImageStep::Kind::Notice, std::move(text), ImageNotice::Warning}); }
    void SetSize(uint64_t length)
    {
        m_result.size = ClampedSize(length);
        Step({SImageStep::Kind::Size, {}, ImageNotice::Error, *m_result.size});
    }

    void LogImageSize(uint32_t size)
    {
        // Digits grouped in threes, one log piece per group, all on one line.
        if (size < 1000) {
            Log(FormatText("File size : %u\r\n", size));
        } else if (size < 1000000) {
            Log(FormatText("File size : %3u,", size / 1000));
            Log(FormatText("%03u\r\n", size % 1000));
        } else {
            Log(FormatText("File size : %u,", size / 1000000));
            Log(FormatText("%03u,", size / 1000 % 1000));
            Log(FormatText("%03u\r\n", size % 1000));
        }
    }

    int32_t CheckMcu()
    {
        std::string why;
        const std::vector<uint8_t>& image = m_result.data;
        const int32_t end = CheckMcuImage(image.data(), image.size(), why);
        if (end == -1) {
            Log(std::move(why));
        } else {
            m_trailer = *FindRegionTrailer(image.data(), image.size());
            m_trailerData = TrailerDataLength(image.data(), image.size(), m_trailer);
        }
        m_result.end = end;
        return end;
    }

    // The 0xFF filler after the image in the bytes the buffer holds now,
    // judged by the trailer of the form that passed.
    size_t FillerNow() const
    {
        const std::vector<uint8_t>& image = m_result.data;
        const size_t tailAt = 4 * (m_trailer + kRegionTrailerWords);
        return TrailingFiller(image.data() + tailAt, image.size() - tailAt, m_trailerData);
    }

    // The plain form is checked on the bytes read once: the decryption is
    // undone in place (the cipher's grid both ways), so what was logged is
    // what is checked and sent even if the file changes meanwhile.
    void RestoreFileBytes()
    {
        std::vector<uint8_t>& image = m_result.data;
        EncryptFwBuffer(image.data(), image.size(), m_key);
    }

    bool CheckMcuTarget()
    {
        std::vector<uint8_t>& image = m_result.data;
        if (image.size() % 4 != 0) return Refuse("STM *.bin len err,the length is a multiple of 4!");
        // Filler is 0xFF as it was added: to the plain image before it was
        // encrypted, or to the file as stored.
        size_t filler = 0;
        if (CheckMcu() != -1) {
            m_result.encrypted = true;
            Status("MCU Fw encrypt\r\n");
            Log("@@@@@ MCU fw is encrypted\r\n");
            filler = FillerNow();
            // Back to the bytes of the file, which are what goes out.
            RestoreFileBytes();
            filler = std::max(filler, FillerNow());
        } else {
            RestoreFileBytes();
            if (CheckMcu() == -1) return Refuse("STM *.bin end format err !");
            m_result.encrypted = false;
            Status("MCU Fw Unencrypt\r\n");
            Log("@@@@@ MCU fw is not encrypted\r\n");
            filler = FillerNow();
        }

        // The start is the trailer's end less the file's length, so filler
        // after the image would move it down by its own length: the image
        // would be written below its place, over what the flash holds there.
        const uint32_t end = static_cast<uint32_t>(*m_result.end);
        const uint32_t imageLength = *m_result.size - static_cast<uint32_t>(filler);
        if (filler > 0 && imageLength <= end)
            return Refuse(FormatText("STM *.bin ends in %zu bytes of 0xFF filler, which would move its start down: "
                                     "without it the image starts at 0x%X (end 0x%X less length 0x%X) !",
                                     filler, end - imageLength, end, imageLength));
        // A file longer than the trailer's end has no start in the flash at
        // all: end - size would wrap round to an address far beyond the window.
        if (*m_result.size > end)
            return Refuse(FormatText("STM *.bin len 0x%X err,longer than its image, which the region trailer ends "
                                     "at 0x%X (padded?) !",
                                     *m_result.size, end));
        const uint32_t start = end - *m_result.size;
        m_result.startAddr = start;
        Log(FormatText("File start : 0x%X\r\n", start));
        const bool bootLoaderImage = IsBootLoaderImage(m_portByte);
        if (bootLoaderImage && start != 0) return Refuse(FormatText("Bootloader start add 0x%X err !", start));
        if (!bootLoaderImage && start == 0) return Refuse(FormatText("Firmware start add 0x%X err !", 0u));
        // A HEX or S-record file says where its bytes go; the region trailer
        // says where the image ends, and with the length where it starts.
        // Where they disagree the file was made for another place, or carries
        // more than the image: the start cannot be trusted, and nothing is sent.
        if (m_result.lowestAddr && FlashOffset(*m_result.lowestAddr) != start) {
            return Refuse(FormatText("The file puts the image at 0x%08X (flash offset 0x%X), but its region trailer "
                                     "gives the start 0x%X (end 0x%X less length 0x%X)",
                                     *m_result.lowestAddr, FlashOffset(*m_result.lowestAddr), start,
                                     static_cast<uint32_t>(*m_result.end), *m_result.size));
        }
        return true;
    }

    bool CheckCpldTarget()
    {
        std::vector<uint8_t>& image = m_result.data;
        m_result.startAddr = 0;
        if (CheckCpldImage(image.data(), image.size()) == 0) {
            m_result.encrypted = true;
            Status("CPLD Fw encrypt\r\n");
            Log("@@@@@ CPLD fw is crypted\r\n");
            RestoreFileBytes();
            return true;
        }
        RestoreFileBytes();
        if (CheckCpldImage(image.data(), image.size()) != 0) return Refuse("FPGA *.vem start format err !");
        m_result.encrypted = false;
        Status("CPLD Fw Unencrypt\r\n");
        Log("@@@@@ CPLD fw is not encrypted\r\n");
        return true;
    }

    static bool Allocate(std::vector<uint8_t>& buffer, uint64_t length)
    {
        try {
            buffer.resize(static_cast<size_t>(length));
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    static std::string TooMax(uint64_t length)
    {
        return FormatText("File size %llu is too max !", static_cast<unsigned long long>(length));
    }

    // Whether a file whose name gives no form begins as Intel HEX or
    // S-records would; only those are read before their size line.
    bool MayBeText(uint64_t length)
    {
        uint8_t head[64];
        const size_t n = static_cast<size_t>(std::min<uint64_t>(length, sizeof head));
        return m_file.ReadFromStart(head, n) && TextFormatCandidate(head, n).has_value();
    }

    // A raw file: its bytes are the image.
    bool ReadRaw()
    {
        Log(FormatText("File name : %s\r\n", m_path.c_str()));
        LogImageSize(*m_result.size);
        std::vector<uint8_t>& image = m_result.data;
        if (!Allocate(image, *m_result.size)) return Refuse("Malloc err !");
        if (!m_file.ReadFromStart(image.data(), image.size())) return RefuseFile();
        return true;
    }

    // A file that is Intel HEX or S-records by its name, or may be by its
    // content: read whole and converted to the flat image, or, when only the
    // content suggested text and the whole file is not, taken as raw.
    bool ReadText(const std::optional<ImageFileFormat>& named, uint64_t length)
    {
        const std::string nameLine = FormatText("File name : %s\r\n", m_path.c_str());
        std::vector<uint8_t> content;
        const bool allocated = Allocate(content, length);
        if (!allocated || !m_file.ReadFromStart(content.data(), content.size())) {
            // With the lines a raw file would have logged by then.
            Log(nameLine);
            if (!named) LogImageSize(*m_result.size);
            return allocated ? RefuseFile() : Refuse("Malloc err !");
        }
        const ImageFileFormat format =
            named ? *named : TextFormatCandidate(content.data(), content.size()).value_or(ImageFileFormat::Raw);
        STextImage text;
        if (format != ImageFileFormat::Raw)
            text = ParseTextImage(format, content.data(), content.size(), kMaxImageSize);
        if (!named && !text.wellFormed) {
            if (length > kMaxImageSize) return Refuse(TooMax(length));
            Log(nameLine);
            LogImageSize(*m_result.size);
            m_result.data = std::move(content);
            return true;
        }
        Log(nameLine);
        if (!text.error.empty()) return Refuse(text.error);
        std::vector<uint8_t>().swap(content);
        m_result.format = format;
        m_result.lowestAddr = text.lowestAddr;
        SetSize(text.image.size());
        Log(FormatText("File form : %s, converted to %zu bytes from 0x%08X\r\n", ImageFileFormatName(format),
                       text.image.size(), text.lowestAddr));
        LogImageSize(*m_result.size);
        m_result.data = std::move(text.image);
        return true;
    }

    bool LoadAndCheck()
    {
        uint64_t length = 0;
        if (!m_file.Open(m_path) || !m_file.Length(length)) return RefuseFile();
        SetSize(length);
        if (length == 0) return Refuse("File is empty !");
        const std::optional<ImageFileFormat> named = ImageFileFormatByName(m_path);
        // Text is longer than the image it makes; a raw file is the image.
        const bool mayBeText = named || MayBeText(length);
        if (length > (mayBeText ? kMaxImageTextFileSize : kMaxImageSize)) return Refuse(TooMax(length));
        if (!(mayBeText ? ReadText(named, length) : ReadRaw())) return false;
        // Read once: nothing below looks at the file again.
        m_file.Close();

        std::vector<uint8_t>& image = m_result.data;
        Log(FormatText("File crc  : %08X\r\n", ImageCrc(image.data(), image.size())));

        const TargetKind kind = TargetKindOf(m_portByte);
        if (kind == TargetKind::Mcu || kind == TargetKind::Cpld) DecryptFwBuffer(image.data(), image.size(), m_key);

        switch (kind) {
        case TargetKind::Mcu: return CheckMcuTarget();
        case TargetKind::Cpld: return CheckCpldTarget();
        case TargetKind::Eeprom:
            // The transfer encrypts an EDID block, whatever an earlier load left.
            m_result.encrypted = false;
            m_result.startAddr = 0;
            if (!HasEdidHeader(image.data(), image.size())) Warn("EDID format err start !");
            return true;
        case TargetKind::Flash:
            m_result.encrypted = true;
            m_result.startAddr = 0;
            Status("HTML Fw\r\n");
            return true;
        case TargetKind::Debug:
        case TargetKind::Unknown: break;
        }
        // Not looked into; sent encrypted from address 0, whatever an earlier load left.
        m_result.encrypted = false;
        m_result.startAddr = 0;
        return true;
    }

    const std::string& m_path;
    const uint8_t m_portByte;
    const FwKey& m_key;
    const ImageStepSink& m_onStep;
    CImageFile m_file;
    SImageLoad m_result;
    // The region trailer of the MCU form that passed: its word and the data it accounts for.
    size_t m_trailer = 0;
    std::optional<uint32_t> m_trailerData;
};

}  // namespace

std::string SImageLoad::Status() const
{
    std::string status;
    for (const SImageStep& step : steps)
        if (step.kind == SImageStep::Kind::Status) status = step.text;
    return status;
}

std::optional<std::string> SImageLoad::Refusal() const
{
    for (const SImageStep& step : steps)
        if (step.kind == SImageStep::Kind::Notice && step.notice == ImageNotice::Error) return step.text;
    return std::nullopt;
}

std::optional<std::string> SImageLoad::Warning() const
{
    for (const SImageStep& step : steps)
        if (step.kind == SImageStep::Kind::Notice && step.notice == ImageNotice::Warning) return step.text;
    return std::nullopt;
}

SImageLoad LoadImageFile(const std::string& path, uint8_t portByte, const FwKey& key, const ImageStepSink& onStep)
{
    return CLoader(path, portByte, key, onStep).Run();
}

bool ImageContentChecked(uint8_t portByte)
{
    const TargetKind kind = TargetKindOf(portByte);
    return kind == TargetKind::Mcu || kind == TargetKind::Cpld || kind == TargetKind::Eeprom;
}

int32_t CheckMcuImage(const uint8_t* image, size_t length, std::string& why)
{
    if (!HasVectorTable(image, length)) {
        // Also for an image too short to hold the vector table at all.
        why = "@@@@@ File start format err !\r\n";
        return -1;
    }
    const std::optional<size_t> trailer = FindRegionTrailer(image, length);
    if (!trailer) {
        why = "@@@@@ File end format err !\r\n";
        return -1;
    }
    return static_cast<int32_t>(FlashOffset(ImageWord(image, *trailer + 4)));
}

int CheckCpldImage(const uint8_t* image, size_t length)
{
    return HasCpldMarker(image, length) ? 0 : -1;
}

}  // namespace vantix
