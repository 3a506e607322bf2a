#pragma once
// CUpdateRun: the context of one update run and its operations. The dialog
// and the vantix command are two front ends around it; it tells the operator
// everything through its IOperatorOutput.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "serial/rs_com.h"
#include "ui/operator_output.h"
#include "ui/settings.h"

namespace vantix {

// The largest image the boot loader takes.
inline constexpr uint32_t kMaxImageSize = 8u * 1024 * 1024;

class CUpdateRun {
public:
    explicit CUpdateRun(IOperatorOutput& output, SSettings settings = {});
    ~CUpdateRun();
    CUpdateRun(const CUpdateRun&) = delete;
    CUpdateRun& operator=(const CUpdateRun&) = delete;

    // What the operator chose.
    std::string m_strPort = "A1";  // target-port bytes in hexadecimal
    std::string m_strPath;         // the image file (UTF-8)
    bool m_adminMode = false;      // the boot loader image (A0) may be named
    bool m_debugMode = true;       // failing codes are decoded into the log

    // Set while a run is under way; clearing it is the stop request.
    std::atomic<bool> m_running{false};
    CRsCom m_com;

    // Image attributes, set by LoadFirmware.
    uint8_t m_portByte = 0;       // first target-port byte of the run
    bool m_fwEncrypted = false;   // the bytes go out unchanged (else encrypted per block)
    uint32_t m_imageAddr = 0;     // MCU image start, as an offset in the flash window
    int32_t m_imageEnd = 0;       // MCU image end from its region trailer; -1 after a failed check
    uint32_t m_imageSize = 0;     // the file's length
    // The bytes that passed the checks, exactly as the file held them. The
    // transfer sends these, so a file rewritten after the load is never sent.
    std::vector<uint8_t> m_imageData;

    uint32_t m_startTick = 0;
    uint32_t m_endTick = 0;

    // Image loading and checks.
    bool LoadFirmware(uint8_t portByte);
    int32_t CheckMcuImage(const uint8_t* image, size_t length);
    static int CheckCpldImage(const uint8_t* image, size_t length);

    // The PORT text as target-port bytes: the count (1..10) written to
    // bytes[0..9], or 0 when the text is refused.
    size_t ParsePortBytes(std::string text, uint8_t* bytes);

    // Output, printf-style where the texts have arguments.
    void AddLog(const char* format, ...) VANTIX_PRINTF(2, 3);
    void AppendLogText(std::string_view text);
    // A modal message; afterwards the progress display is normal and empty.
    void ShowMsg(MessageKind kind, const char* format, ...) VANTIX_PRINTF(3, 4);
    void ConsoleTrace(std::string_view text);
    void SetStatus(std::string_view text);

    const SSettings& Settings() const { return m_settings; }
    IOperatorOutput& Output() { return m_output; }

private:
    IOperatorOutput& m_output;
    SSettings m_settings;
};

}  // namespace vantix
