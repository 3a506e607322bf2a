#pragma once
// The PORT text as target-port bytes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace vantix {

// The count of bytes (1..10) written to bytes[0..9], or 0 when the text is
// refused. A character that is no hexadecimal digit or blank, and A0 outside
// admin mode, are refused through `refuse` with the message box's text; an
// empty text, or one of more than ten bytes, silently.
size_t ParsePortBytes(std::string_view text, bool adminMode, const std::function<void(const char*)>& refuse,
                      uint8_t* bytes);

}  // namespace vantix
