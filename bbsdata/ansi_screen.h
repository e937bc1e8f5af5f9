// A small ANSI display of 80 columns, enough to see a bulletin as a caller's
// terminal shows it: cursor moves, save and restore, clear, colours, and the
// wrap after column 80. Rows grow downward without scrolling. bulletin-view,
// the plain-text companion of a bulletin and the tests look at bulletins
// through it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace preview {

// Four bytes, so that even the screen of a top list of a hundred thousand
// users fits in a few dozen megabytes.
struct AnsiCell {
    std::uint8_t glyph = ' ';
    std::uint8_t colour = 7;      // PC colour: 0-7, plus 8 when bold
    std::uint8_t background = 0;  // PC colour 0-7
    bool written = false;
};

struct AnsiScreen {
    std::vector<std::array<AnsiCell, 80>> rows;
    int row = 1;
    int column = 1;
    int savedRow = 1;
    int savedColumn = 1;
    int foreground = 7;
    int background = 0;
    bool bold = false;
    // Anything the display would not understand, such as an unknown sequence.
    std::vector<std::string> problems;
};

AnsiScreen renderAnsi(std::string_view bytes);

// The CP437 bytes of a row (1-based), trailing blanks removed.
std::string rowText(const AnsiScreen& screen, int row);
// Columns are 1-based; an empty string when the range is outside the screen.
std::string cellsText(const AnsiScreen& screen, int row, int firstColumn, int lastColumn);
int cellColour(const AnsiScreen& screen, int row, int column);

// The screen as terminal text: UTF-8 glyphs, and with `coloured` the cells'
// colours as SGR sequences; every row ends with LF.
std::string screenAsTerminalText(const AnsiScreen& screen, bool coloured);

}  // namespace preview
