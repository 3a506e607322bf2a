// Feeds the whole update run (link, erase, data, stop) an arbitrary answer
// stream with arbitrary timing, from the in-memory line of a fuzz build. It
// must end, and it may report success only when every packet of the image
// went out in order and the answers held as many acknowledgements.
//
// Input: one byte choosing the target and the read time-outs, then pairs
// (gap, byte): each byte arrives gap after the one before (gaps of 128 and
// more count 16 ms a step, to reach past every read time-out).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "protocol/frame.h"
#include "protocol/update_run.h"
#include "serial/memory_line.h"
#include "support/recording_output.h"

namespace {

using vantix::fuzz::Bytes;

// The data frames a run must write for an image, in order.
std::vector<Bytes> DataFrames(const Bytes& image, bool encrypt)
{
    std::vector<Bytes> frames;
    for (size_t at = 0; at < image.size(); at += vantix::kMaxDataPayload) {
        Bytes payload(image.begin() + static_cast<std::ptrdiff_t>(at),
                      image.begin() + static_cast<std::ptrdiff_t>(std::min(image.size(), at + vantix::kMaxDataPayload)));
        if (encrypt) vantix::EncryptFwBlock(payload.data(), payload.size(), vantix::g_fwKey);
        frames.push_back(vantix::BuildFrame(vantix::kCmdData, payload.data(), payload.size()));
    }
    return frames;
}

// The data frames found in what the host wrote, a resend (the same frame
// again at once) counted once.
std::vector<Bytes> WrittenDataFrames(const Bytes& written)
{
    std::vector<Bytes> frames;
    size_t at = 0;
    while (at + 3 <= written.size()) {
        const size_t length = 3 + written[at + 2];
        if (written[at] == vantix::kCmdData && at + length <= written.size()) {
            Bytes frame(written.begin() + static_cast<std::ptrdiff_t>(at),
                        written.begin() + static_cast<std::ptrdiff_t>(at + length));
            if (frames.empty() || frames.back() != frame) frames.push_back(frame);
            at += length;
        } else {
            ++at;  // a preamble or another command: step over it byte by byte
        }
    }
    return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t config = data[0];
    const vantix::fuzz::STarget& target = vantix::fuzz::Targets()[config % vantix::fuzz::Targets().size()];

    std::vector<vantix::memory_line::SIncoming> incoming;
    uint32_t at = 0;
    uint32_t acknowledgements = 0;
    bool stopCode = false;
    for (size_t i = 1; i + 1 < size; i += 2) {
        const uint8_t gap = data[i];
        at += gap < 128 ? gap : (gap - 128u) * 16u;
        incoming.push_back({at, data[i + 1]});
        acknowledgements += data[i + 1] == 0xF0;
        stopCode = stopCode || data[i + 1] == 0x78;
    }
    vantix::memory_line::Reset(std::move(incoming));

    vantix::CRecordingOutput out;
    vantix::CUpdateRun run(out);
    vantix::SRunChoices choices;
    choices.portText = target.port;
    choices.path = target.path;
    // Now the real read time-outs, now short ones that make late answers common.
    if (config & 0x80) choices.timing = {1u + (config & 0x0F), 1u + ((config >> 4) & 0x07), 50};
    if (run.Port().OpenPort("memory", vantix::BootLoaderLine(115200)) != 1) __builtin_trap();
    run.RunUpdate(choices);
    const bool succeeded = run.Outcome().succeeded;

    if (succeeded) {
        const std::vector<Bytes> expected = DataFrames(target.image, target.encrypt);
        if (WrittenDataFrames(vantix::memory_line::Written()) != expected) __builtin_trap();
        const size_t hops = (target.port.size() + 1) / 3;
        if (acknowledgements < hops + 1 + expected.size() || !stopCode) __builtin_trap();
        if (out.LogText().find("Ack stop ok !\r\n") == std::string::npos) __builtin_trap();
    }
    return 0;
}
