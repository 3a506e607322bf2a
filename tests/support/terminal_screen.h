#pragma once
// What a terminal shows of the bytes a program writes to it: a screen of
// fixed size and the lines that scrolled off its top. It reads what vantix
// writes to a terminal: text, CR, LF, backspace, and the cursor-up, clear to
// the end of the screen and clear to the end of the line that redraw the
// progress rows in place; other escape sequences are passed over.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantix::test {

class CTerminalScreen {
public:
    CTerminalScreen(size_t columns, size_t rows);

    void Feed(std::string_view bytes);
    // Every line shown, from the first that scrolled away to the screen's
    // last: a line that wrapped is one line, trailing blanks and the blank
    // lines at the end are left out.
    std::vector<std::string> Lines() const;

private:
    struct SRow {
        std::vector<std::string> cells;  // a character each (UTF-8), " " where none was written
        bool wrapped = false;            // goes on in the next row
    };
    void Put(std::string character);
    void LineFeed();
    void Escape(char final, const std::string& parameters);
    static std::string TextOf(const SRow& row);

    size_t m_columns;
    std::vector<SRow> m_screen;
    std::vector<SRow> m_history;  // scrolled off the top, oldest first
    size_t m_row = 0, m_column = 0;
    bool m_wrapPending = false;  // the last column was written: the next character goes on the next row
    // An escape sequence or a UTF-8 character read in part.
    std::string m_escape;
    bool m_inEscape = false;
    std::string m_character;
};

}  // namespace vantix::test
