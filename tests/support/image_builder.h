#pragma once
// The image layer's sample images under the tests' names (test::McuImage ...).

#include "image/sample_image.h"

namespace vantix::test {

using namespace vantix::sample;

}  // namespace vantix::test
