#pragma once
// The lines a terminal keeps below the log while runs are under way: one per
// device, redrawn in place. Log lines are written above it: the board is
// erased first and drawn again after them.
//
// The board only makes the text; its users write it, all of them under
// CTerminalOutput::StreamLock().

#include <chrono>
#include <string>
#include <vector>

namespace vantix {

class CProgressBoard {
public:
    explicit CProgressBoard(size_t rows) : m_rows(rows) {}

    // A row's text, already fitted to the terminal; "" where a device has
    // nothing to show. Rows with nothing to show are not drawn at all when
    // every row is empty.
    void SetRow(size_t row, std::string text);
    // One row more, at the bottom (a port that appeared); its index.
    size_t AddRow();
    // What takes the board off the screen, leaving the cursor where it stood
    // when the board was drawn; "" when it is not shown.
    std::string EraseText();
    // What draws the board (erasing it first where shown); "" when there is
    // nothing to draw, or when it was drawn less than a tenth of a second
    // ago and the draw is not forced.
    std::string DrawText(bool force);
    bool Shown() const { return m_shown; }

private:
    std::vector<std::string> m_rows;
    bool m_shown = false;
    size_t m_linesShown = 0;
    std::chrono::steady_clock::time_point m_lastDraw;
};

}  // namespace vantix
