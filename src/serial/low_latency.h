#pragma once
// Low latency for a serial driver that offers it (Linux: the ASYNC_LOW_LATENCY
// flag of TIOCGSERIAL / TIOCSSERIAL; a USB adapter then passes received bytes
// on at once instead of holding them for its latency timer). The open asks
// for it and the close puts back what it found. The logic is plain C++ over
// ISerialFlags, so tests drive it with a fake; port_handle_posix.cpp gives
// it the two ioctls where the headers offer them.

namespace vantix {

// The driver's flags word. Each call returns 0, or the errno of its failure.
class ISerialFlags {
public:
    virtual ~ISerialFlags() = default;
    virtual int Get(int& flags) = 0;
    virtual int Set(int flags) = 0;
};

struct SLowLatency {
    bool changed = false;  // the flag was off and is now on: the close clears it again
    // A refusal worth a trace (EPERM, say); 0 when the flag is on, or when
    // the device has no such call at all (a pseudo-terminal: ENOTTY, EINVAL).
    int refusal = 0;
};

// Sets `lowLatencyFlag` unless it is set already. Never fails the open: a
// port without low latency is slower, not broken.
SLowLatency RequestLowLatency(ISerialFlags& os, int lowLatencyFlag);

// Clears the flag again if RequestLowLatency set it, leaving every other
// flag as it is now. 0, or the errno of the call that failed.
int RestoreLowLatency(ISerialFlags& os, int lowLatencyFlag, const SLowLatency& state);

}  // namespace vantix
