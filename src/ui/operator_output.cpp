/*
 * Turns printf-style arguments into a string, cut at kMaxLogPiece bytes.
 */
#include "ui/operator_output.h"

#include <cstdio>

namespace vantix {

std::string FormatPieceV(const char* format, va_list args)
{
    char buffer[kMaxLogPiece + 1];
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (n < 0) return {};
    // vsnprintf returns the length of the uncut text, so n can exceed what the buffer holds.
    return std::string(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : kMaxLogPiece);
}

std::string FormatPiece(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatPieceV(format, args);
    va_end(args);
    return text;
}

}  // namespace vantix
