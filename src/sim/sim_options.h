#pragma once
// What the simulated boot loader is told: the protocol constants it shares
// with the host, the faults it makes, and where its results go.

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/run_settings.h"
#include "sim/sim_fault.h"
#include "sim/sim_flash.h"

namespace vantix {

struct SSimOptions {
    FwKey key = SSettings{}.fwKey;
    LinkPreamble preamble = SSettings{}.linkPreamble;
    std::vector<SSimFault> faults;
    // A line of boards, as on a production station: each entry is one
    // board's own faults (frame numbers counting from that board's first
    // frame). A board leaves the line once its session ends with the stop
    // packet and the answers it held back (late) are out, or when the host links again after its run had gone on past
    // the link (the host gave up on it: the operator pulls a failed board;
    // one that failed in its link stays). The line is
    // then silent for boardSwapMs before the next board answers, and for
    // good after the last. Empty: one board that stays, with `faults`.
    std::vector<std::vector<SSimFault>> boards;
    uint32_t boardSwapMs = 1000;
    // The next board comes only once CSimDevice::LetNextBoardIn() is called,
    // as an operator who puts it in place when the station has seen the last
    // one go: a test swaps boards on what the station says, not on a time.
    bool holdNextBoard = false;
    // Non-zero: every answer waits for the wire time of the frame and of the
    // answer at this many bits per second (11 bits a byte), as a real line would.
    uint32_t baudTiming = 0;
    // Non-zero: a USB serial adapter's latency timer of this many
    // milliseconds between the device and the host. The adapter passes a
    // byte on only when its timer next expires; the timer runs freely with
    // this period (ticks at whole multiples of it on the device's clock), as
    // an adapter's does while it has nothing but single answer bytes to send.
    // On top of baudTiming: the answer first crosses the wire, then waits for
    // the next tick.
    uint32_t latencyTimerMs = 0;
    // A frame that has started and is still incomplete this long after its
    // last byte is thrown away: the frame has no start marker to resync on.
    int frameGapMs = 50;
    // A fault of the device's own: an MCU image whose first data packet,
    // decrypted with the key, does not begin with a Cortex-M vector table
    // is refused (code 10, "mcu code") and not stored, as by a boot loader
    // that looks at what it is given; a wrong firmware key makes such an
    // image. Off, as most boot loaders: whatever the key makes of the image
    // is stored and acknowledged, and the host cannot tell.
    bool checkVectorTable = false;
    // What an MCU's flash window holds when a board comes on the line, each
    // entry at its offset; every board of a line starts with the same.
    std::vector<SSimHeld> flashHeld;
    std::string outPath;         // the image of each finished session, if set
    std::string flashOutPath;    // the flash window after each finished session, if set
    std::string transcriptPath;  // the frames received, one line each, if set
    // The report's transcript costs three bytes a byte received; a device
    // that only stores images (vantix update --sim) goes without it.
    bool keepTranscript = true;
};

}  // namespace vantix
