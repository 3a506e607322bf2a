#include "cli/progress_board.h"

#include <algorithm>

namespace vantix {

void CProgressBoard::SetRow(size_t row, std::string text)
{
    if (row < m_rows.size()) m_rows[row] = std::move(text);
}

size_t CProgressBoard::AddRow()
{
    m_rows.emplace_back();
    return m_rows.size() - 1;
}

void CProgressBoard::FollowTypedLines(std::function<size_t()> readTypedLines)
{
    m_readTypedLines = std::move(readTypedLines);
}

void CProgressBoard::TakeTypedLines()
{
    if (!m_readTypedLines) return;
    const size_t lines = m_readTypedLines();
    // Echoed while the board was off the screen, they are lines of the log above it.
    if (m_shown) m_linesShown += lines;
}

std::string CProgressBoard::EraseText()
{
    TakeTypedLines();
    if (!m_shown) return "";
    m_shown = false;
    // The cursor is on the last row, or below it after a typed line's echo:
    // back to the first row, then clear to the end of the screen.
    std::string text = "\r";
    if (m_linesShown > 1) text += "\x1b[" + std::to_string(m_linesShown - 1) + "A";
    return text + "\x1b[J";
}

std::string CProgressBoard::DrawText(bool force)
{
    TakeTypedLines();
    const auto now = std::chrono::steady_clock::now();
    if (!force && m_shown && now - m_lastDraw < std::chrono::milliseconds(100)) return "";
    const bool empty = std::all_of(m_rows.begin(), m_rows.end(), [](const std::string& r) { return r.empty(); });
    std::string text = m_shown ? EraseText() : "\r";
    if (empty) return text == "\r" ? "" : text;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (i) text += "\n";
        text += m_rows[i];
        text += "\x1b[K";
    }
    m_shown = true;
    m_linesShown = m_rows.size();
    m_lastDraw = now;
    return text;
}

}  // namespace vantix
