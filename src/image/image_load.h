#pragma once
// Loading an image file and checking it against the kind of target before
// anything is sent, without any run around it: the caller gets what was
// found, or why the file was refused, and the steps to show the operator in
// the order they happen.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "image/fw_cipher.h"
#include "image/image_text_formats.h"

namespace vantix {

// The largest image the boot loader takes.
inline constexpr uint32_t kMaxImageSize = 8u * 1024 * 1024;
// The largest Intel HEX or S-record file read: room for an image of
// kMaxImageSize in records of a few bytes each.
inline constexpr uint64_t kMaxImageTextFileSize = 8ull * kMaxImageSize;

enum class ImageNotice {
    Error,    // the file is refused
    Warning,  // shown, and the load goes on (the EDID warning)
};

// One thing to show, in order. A message box can come between log pieces,
// so the log, the status and the notices are one list.
struct SImageStep {
    enum class Kind {
        Log,     // a log piece, as given (no line break added)
        Status,  // replaces the status line
        Notice,  // a message box of `notice` kind
        Size,    // the file's length as now known (a message box's progress range follows it)
    };
    Kind kind = Kind::Log;
    std::string text;                          // Log, Status, Notice
    ImageNotice notice = ImageNotice::Error;   // Notice
    uint32_t size = 0;                         // Size
};

struct SImageLoad {
    bool passed = false;
    std::vector<SImageStep> steps;
    // What the checks found, each as far as they got (a refused file may
    // leave some unset).
    std::optional<bool> encrypted;     // the bytes go out unchanged (else encrypted per block)
    std::optional<uint32_t> startAddr; // MCU image start, as an offset in the flash window
    std::optional<int32_t> end;        // MCU image end from its region trailer; -1 after a failed check
    std::optional<uint32_t> size;      // the image's length: the file's (held at 4 GiB - 1), or the
                                       // flat image's once a text form is converted
    // The file's form (image_text_formats.h) and, for a text form, the
    // lowest address it gave, which is where the flat image begins.
    ImageFileFormat format = ImageFileFormat::Raw;
    std::optional<uint32_t> lowestAddr;
    // The bytes that passed the checks, exactly as the file held them (the
    // flat image of a text form); empty when refused.
    std::vector<uint8_t> data;

    // Why the file could not be opened or read ("Open file err !"), naming
    // it: "cannot open 'x.bin': No such file or directory", "'x' is a
    // directory". Empty otherwise.
    std::string fileFailure;

    // The last status text, the refusal and the warning, if any.
    std::string Status() const;
    std::optional<std::string> Refusal() const;
    std::optional<std::string> Warning() const;
};

// Called with each step as it happens, so that the log shows while the file
// is read and checked, not only once the load is over.
using ImageStepSink = std::function<void(const SImageStep&)>;

// Loads the file at `path` (UTF-8) and checks it for the target-port byte
// `portByte`; `key` decrypts what the boot loader would. The steps are also
// in the result, in the same order. An Intel HEX or S-record file is first
// converted to its flat image, and the log says so once ("File form : ...");
// from there on the flat image is checked and logged as a raw file would be.
SImageLoad LoadImageFile(const std::string& path, uint8_t portByte, const FwKey& key,
                         const ImageStepSink& onStep = {});

// Whether a load for the target that `portByte` names looks into the image
// (MCU, CPLD, EEPROM). A flash target's file is only held to the size limit
// and any other target's is only read: such a load passes whatever the file holds.
bool ImageContentChecked(uint8_t portByte);

// The MCU checks on a decrypted image: its end offset in the flash window,
// or -1 with the log piece that says why in `why`.
int32_t CheckMcuImage(const uint8_t* image, size_t length, std::string& why);
// 0 when the image carries the CPLD marker, -1 otherwise.
int CheckCpldImage(const uint8_t* image, size_t length);

}  // namespace vantix
