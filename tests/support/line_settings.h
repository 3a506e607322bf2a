#pragma once
// The line the tests open and the time-outs the channel sets on it, written
// once for every test.

#include "serial/rs_com.h"

namespace vantix::test {

// The boot loader's line at the baud rate a test uses unless it is about another.
inline constexpr SLineSettings kTestLine = BootLoaderLine(115200);

// The time-outs CRsCom::OpenPort sets: read interval, read multiplier, read
// constant, write multiplier, write constant.
inline constexpr SCommTimeouts kOpenTimeouts{3, 3, 1000, 3, 500};

}  // namespace vantix::test
