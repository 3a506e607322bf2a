#pragma once
// The lines a terminal keeps below the log while runs are under way: one per
// device, redrawn in place. Log lines are written above it: the board is
// erased first and drawn again after them.
//
// The board only makes the text; its users write it, all of them under
// CTerminalOutput::StreamLock().

#include <chrono>
#include <functional>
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
    // Where the operator types on the board's terminal, a line typed is
    // echoed with its Enter at the cursor: after the last row while the
    // board is shown, which puts the cursor a line below it for each line.
    // `readTypedLines` reads the lines typed since it was last called, and
    // says how many; each erase and draw calls it first (with the board's
    // lock held), so that every echo is counted as the board stood when it came.
    void FollowTypedLines(std::function<size_t()> readTypedLines);
    // Reads and counts the typed lines now (the reader of them), with the board's lock held.
    void TakeTypedLines();
    bool Shown() const { return m_shown; }

private:
    std::vector<std::string> m_rows;
    bool m_shown = false;
    size_t m_linesShown = 0;  // from the first row down to the cursor's line
    std::function<size_t()> m_readTypedLines;
    std::chrono::steady_clock::time_point m_lastDraw;
};

}  // namespace vantix
