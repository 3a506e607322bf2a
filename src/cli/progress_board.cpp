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

std::string CProgressBoard::EraseText()
{
    if (!m_shown) return "";
    m_shown = false;
    // The cursor stays at the end of the last row: back to the first, then
    // clear to the end of the screen.
    std::string text = "\r";
    if (m_linesShown > 1) text += "\x1b[" + std::to_string(m_linesShown - 1) + "A";
    return text + "\x1b[J";
}

std::string CProgressBoard::DrawText(bool force)
{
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
