#include "protocol/operator_output.h"

#include <cstdio>

namespace vantix {

namespace {

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Where to cut `text` to at most `limit` bytes without splitting a UTF-8
// sequence. Text that is not UTF-8 (a Latin-1 path) is cut at the limit.
size_t Utf8CutPoint(const std::string& text, size_t limit)
{
    if (limit >= text.size() || !IsUtf8Continuation(text[limit])) return limit;
    size_t lead = limit;
    while (lead > 0 && limit - lead < 3 && IsUtf8Continuation(text[lead])) --lead;
    const auto byte = static_cast<unsigned char>(text[lead]);
    return byte >= 0xC0 && byte <= 0xF7 ? lead : limit;
}

}  // namespace

std::string FormatPieceV(const char* format, va_list args)
{
    va_list again;
    va_copy(again, args);
    char buffer[kMaxLogPiece + 1];
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (n < 0 || static_cast<size_t>(n) <= kMaxLogPiece) {
        va_end(again);
        return n < 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
    }

    // Too long: the cut must not eat the line end, or the next piece would
    // continue this line, so the whole text is needed to see how it ended.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    const int full = std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    if (full != n) return std::string(buffer, kMaxLogPiece);
    text.resize(static_cast<size_t>(n));
    const std::string_view lineEnd = text.ends_with("\r\n") ? "\r\n" : text.ends_with('\n') ? "\n" : "";
    text.resize(Utf8CutPoint(text, kMaxLogPiece - lineEnd.size()));
    text.append(lineEnd);
    return text;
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
