#pragma once
// A console trace, as the layer that makes it gives it: the system's own
// text, kept as it is (some of it Chinese), with its English gloss, so that
// a front end can show the gloss without knowing the texts.

#include <string_view>

namespace vantix {

struct SConsoleTrace {
    std::string_view text;
    std::string_view gloss;  // "" where the text says it in English
};

}  // namespace vantix
