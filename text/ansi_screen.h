// A small ANSI display of 80 columns, enough to see a bulletin as a caller's
// terminal shows it: cursor moves, save and restore, clear, colours, and the
// wrap after column 80. Rows grow downward without scrolling. bulletin-view,
// the plain-text companion of a bulletin and the tests look at bulletins
// through it.
//
// AnsiRenderer plays an input of any length fed in blocks and keeps only a
// window of rows: a row more than WindowRows above the cursor can no longer
// change, so it leaves the window and is handed out (takeLeftRow); a write
// above the window is lost, and a clear starts a new page below the rows
// handed out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "text/screen.h"

namespace text {

// Three bytes, so that even the screen of a top list of a hundred thousand
// users fits in a few dozen megabytes.
struct AnsiCell {
    std::uint8_t glyph = ' ';
    std::uint8_t colour = 7;          // PC colour: 0-7, plus 8 when bold
    std::uint8_t background : 3 = 0;  // PC colour 0-7
    std::uint8_t blinking : 1 = 0;    // SGR 5
    std::uint8_t written : 1 = 0;
    bool operator==(const AnsiCell&) const = default;
};
static_assert(sizeof(AnsiCell) == 3);

using AnsiRow = std::array<AnsiCell, ScreenColumns>;

// The texts of the first problems are kept, later ones only counted, so that
// no input makes the list grow without end.
constexpr std::size_t KeptProblems = 100;

struct AnsiScreen {
    std::deque<AnsiRow> rows;
    // Page rows: a long enough input passes any 32-bit number.
    std::int64_t row = 1;
    int column = 1;
    std::int64_t savedRow = 1;
    int savedColumn = 1;
    int foreground = 7;
    int background = 0;
    bool bold = false;
    bool blinking = false;
    // Anything the display would not understand, such as an unknown sequence:
    // the first KeptProblems of them, and how many there were.
    std::vector<std::string> problems;
    std::int64_t problemCount = 0;
};

// Until the cursor is more than 10,000 rows down the page, every row that a
// cursor position (ESC[r;cH, r up to 9999) can name is still in the window.
// The window's 10,001 rows take some 2.4 MB.
constexpr std::int64_t WindowRows = 10000;

// The escape sequence under way, read as far as its bytes have come, so that
// a block may end anywhere in it. Its numbers are taken in as they are read,
// so that even an endless sequence takes no more room.
struct AnsiSequence {
    enum class Stage : std::uint8_t { Text, Escape, Parameters };
    Stage stage = Stage::Text;
    int number = -1;                 // the one being read; -1 before its first digit
    int numbersRead = 0;             // counted up to 2
    int firstNumbers[2] = {-1, -1};  // the cursor moves' arguments
    // What the numbers do as colours (ESC[...m), -1 for what they leave alone.
    bool resetsColours = false;
    bool setsBold = false;
    bool setsBlinking = false;
    int setsForeground = -1;
    int setsBackground = -1;
    std::vector<int> unknownColourNumbers;  // the first KeptProblems of them
    std::int64_t unknownColourNumberCount = 0;
    std::string quoted;  // the parameter bytes for a problem's text, the first few
    bool quotedCut = false;
};

struct AnsiRenderer {
    AnsiScreen screen;                     // screen.rows: the rows still held
    std::int64_t windowRows = WindowRows;  // how far above the cursor a row can still change
    std::int64_t firstHeldRow = 1;         // the page row of screen.rows.front(), or of the next row made
    std::int64_t lowestChangeableRow = 1;  // rows above it have left the window
    std::int64_t blankRowsLeft = 0;        // rows that left without ever being drawn on
    AnsiSequence sequence;
};

// Plays bytes until rows leave the window; returns the bytes not played yet.
// Take the rows that left before feeding the rest.
std::string_view feedAnsi(AnsiRenderer& renderer, std::string_view bytes);
// The end of the input: every row still held leaves the window.
void finishAnsi(AnsiRenderer& renderer);
// The next row that left the window, in order; false when there is none.
bool takeLeftRow(AnsiRenderer& renderer, AnsiRow& row);

// A row as terminal text: UTF-8 glyphs up to its last written cell, and with
// `coloured` the cells' colours as SGR sequences; it ends with LF.
std::string rowAsTerminalText(const AnsiRow& row, bool coloured);

}  // namespace text
