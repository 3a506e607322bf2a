/*
 * Plays a terminal's part for a stream of output bytes. Feed sorts the bytes into controls, escape
 * sequences and characters, and Put, LineFeed and Escape change the cell grid and the cursor. Rows
 * pushed off the top move to the history, and Lines joins history and screen into text. Sequences
 * and characters may be split between calls of Feed, since their partial state is kept in members.
 */
#include "support/terminal_screen.h"

#include <algorithm>
#include <cstdlib>

namespace vantix::test {

CTerminalScreen::CTerminalScreen(size_t columns, size_t rows) : m_columns(columns), m_screen(rows)
{
    for (SRow& row : m_screen) row.cells.assign(columns, " ");
}

void CTerminalScreen::Feed(std::string_view bytes)
{
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (m_inEscape) {
            m_escape += c;
            // ESC [ parameters final; ESC and any other byte: a two-byte sequence.
            if (m_escape.size() == 1 && c != '[') m_inEscape = false;
            else if (m_escape.size() > 1 && byte >= 0x40 && byte <= 0x7E) {
                m_inEscape = false;
                // The leading '[' and the final byte are cut off: for ESC [ 2 A, m_escape is "[2A"
                // and Escape gets 'A' and "2".
                Escape(c, m_escape.substr(1, m_escape.size() - 2));
            }
            continue;
        }
        if (byte >= 0x80) {
            // A UTF-8 character is one cell, put once its last byte has come.
            if ((byte & 0xC0) != 0x80) m_character.clear();
            m_character += c;
            const auto lead = static_cast<unsigned char>(m_character[0]);
            // The lead byte gives the length: 0xE2 starts a three-byte character, so Put waits for
            // two more bytes.
            const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            if (m_character.size() >= length) {
                Put(m_character);
                m_character.clear();
            }
            continue;
        }
        switch (c) {
        case '\x1b':
            m_inEscape = true;
            m_escape.clear();
            break;
        case '\r':
            m_column = 0;
            m_wrapPending = false;
            break;
        case '\n': LineFeed(); break;
        case '\b':
            if (m_column > 0) --m_column;
            m_wrapPending = false;
            break;
        default:
            if (byte >= 0x20) Put(std::string(1, c));
            break;
        }
    }
}

void CTerminalScreen::Put(std::string character)
{
    // The wrap is put off until another character comes. On 80 columns the 80th character leaves
    // the cursor on its row, so a line of exactly 80 followed by CR LF takes one row, not two.
    if (m_wrapPending) {
        m_screen[m_row].wrapped = true;
        m_column = 0;
        m_wrapPending = false;
        LineFeed();
    }
    m_screen[m_row].cells[m_column] = std::move(character);
    if (m_column + 1 < m_columns) ++m_column;
    else m_wrapPending = true;
}

void CTerminalScreen::LineFeed()
{
    // The column stays as it is; only CR or a wrap returns it to 0.
    m_wrapPending = false;
    if (m_row + 1 < m_screen.size()) {
        ++m_row;
        return;
    }
    // On the bottom row the screen moves up instead of the cursor, so m_row keeps pointing at the
    // last row, now blank.
    m_history.push_back(std::move(m_screen.front()));
    m_screen.erase(m_screen.begin());
    m_screen.push_back(SRow{std::vector<std::string>(m_columns, " "), false});
}

void CTerminalScreen::Escape(char final, const std::string& parameters)
{
    const int n = parameters.empty() ? 0 : std::atoi(parameters.c_str());
    switch (final) {
    // A missing or zero count moves one row. The step is capped at m_row because the unsigned
    // index would wrap below 0: from row 3, a count of 10 ends at row 0.
    case 'A': m_row -= std::min(m_row, static_cast<size_t>(std::max(n, 1))); break;
    case 'K':
        std::fill(m_screen[m_row].cells.begin() + static_cast<std::ptrdiff_t>(m_column), m_screen[m_row].cells.end(), " ");
        // The row's end is now blank, so Lines must not join the next row to it.
        m_screen[m_row].wrapped = false;
        break;
    case 'J':
        if (n != 0) break;  // only "to the end of the screen" is used
        std::fill(m_screen[m_row].cells.begin() + static_cast<std::ptrdiff_t>(m_column), m_screen[m_row].cells.end(), " ");
        m_screen[m_row].wrapped = false;
        for (size_t r = m_row + 1; r < m_screen.size(); ++r) m_screen[r] = SRow{std::vector<std::string>(m_columns, " "), false};
        break;
    default: return;  // anything else changes nothing that is shown here
    }
    m_wrapPending = false;
}

std::string CTerminalScreen::TextOf(const SRow& row)
{
    std::string text;
    for (const std::string& cell : row.cells) text += cell;
    return text;
}

std::vector<std::string> CTerminalScreen::Lines() const
{
    std::vector<std::string> lines;
    std::string line;
    auto add = [&](const SRow& row) {
        line += TextOf(row);
        if (row.wrapped) return;
        // For a row of blanks only, find_last_not_of gives npos, and npos + 1 is 0, so the whole
        // line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(std::move(line));
        line.clear();
    };
    for (const SRow& row : m_history) add(row);
    for (const SRow& row : m_screen) add(row);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

}  // namespace vantix::test
