// A small ANSI display of 80 columns, enough to see a bulletin as a caller's
// terminal shows it: cursor moves, save and restore, clear, colours, and the
// wrap after column 80. Rows grow downward without scrolling. bulletin-view,
// the plain-text companion of a bulletin and the tests look at bulletins
// through it.
//
// AnsiRenderer plays an input of any length fed in blocks and keeps only a
// window of rows: a row more than WindowRows above the cursor can no longer
// change, so it leaves the window and is handed out (takeFinishedRow); a write
// above the window is lost, and a clear starts a new page below the rows
// handed out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "text/screen.h"

namespace text {

// A cell as a reader of the screen sees it.
struct AnsiCell {
    std::uint8_t glyph = ' ';
    std::uint8_t colour = 7;      // PC colour: 0-7, plus 8 when bold
    std::uint8_t background = 0;  // PC colour 0-7
    bool blinking = false;        // SGR 5
    bool written = false;
    bool operator==(const AnsiCell&) const = default;
};

// How a cell looks, in two bytes: its colour in bits 0-3, its background in
// bits 4-6, blinking in bit 7, and bit 8 set once a glyph was drawn on it.
using AnsiLook = std::uint16_t;
constexpr AnsiLook LookOfBlankCell = 7;
constexpr AnsiLook LookWritten = 0x100;
constexpr AnsiLook lookOf(int colour, int background, bool blinking) {
    return static_cast<AnsiLook>(colour | background << 4 | (blinking ? 0x80 : 0) | LookWritten);
}

// One row of the screen, its glyphs apart from their looks: a run of glyphs
// is drawn as a copy of its bytes, and the row read as text a look-up for
// each of them.
struct AnsiRow {
    std::array<std::uint8_t, ScreenColumns> glyphs;  // a blank where nothing was drawn
    std::array<AnsiLook, ScreenColumns> looks;
    std::uint8_t cellsDrawnOn = 0;  // the columns up to the last one drawn on

    AnsiRow() {
        glyphs.fill(' ');
        looks.fill(LookOfBlankCell);
    }
    static constexpr std::size_t size() { return ScreenColumns; }
    AnsiCell operator[](std::size_t column) const {
        AnsiLook look = looks[column];
        return {glyphs[column], static_cast<std::uint8_t>(look & 15), static_cast<std::uint8_t>(look >> 4 & 7),
                (look & 0x80) != 0, (look & LookWritten) != 0};
    }
    bool operator==(const AnsiRow&) const = default;

    struct Iterator {
        using iterator_category = std::forward_iterator_tag;
        using value_type = AnsiCell;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = AnsiCell;
        const AnsiRow* row = nullptr;
        std::size_t column = 0;
        AnsiCell operator*() const { return (*row)[column]; }
        Iterator& operator++() {
            ++column;
            return *this;
        }
        Iterator operator++(int) { return {row, column++}; }
        bool operator==(const Iterator& other) const { return column == other.column; }
    };
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, ScreenColumns}; }
};

// Rows in order, the oldest first, added at the end and taken from the
// front: a ring that grows to the most rows ever held at once, so that the
// rows of a long bulletin come and go without memory of their own.
struct AnsiRows {
    std::vector<AnsiRow> slots;
    std::size_t first = 0;  // the slot of the oldest row
    std::size_t count = 0;

    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    std::size_t slotOf(std::size_t at) const {
        std::size_t slot = first + at;
        return slot < slots.size() ? slot : slot - slots.size();
    }
    AnsiRow& operator[](std::size_t at) { return slots[slotOf(at)]; }
    const AnsiRow& operator[](std::size_t at) const { return slots[slotOf(at)]; }
    AnsiRow& front() { return slots[first]; }
    // Room for `rows` rows; the rows held stay as they are.
    void growTo(std::size_t rows);
    void push_back(const AnsiRow& row);
    void pop_front() {
        first = slotOf(1);
        --count;
    }
    void clear() { first = count = 0; }

    struct Iterator {
        using iterator_category = std::forward_iterator_tag;
        using value_type = AnsiRow;
        using difference_type = std::ptrdiff_t;
        using pointer = const AnsiRow*;
        using reference = const AnsiRow&;
        const AnsiRows* rows = nullptr;
        std::size_t at = 0;
        const AnsiRow& operator*() const { return (*rows)[at]; }
        const AnsiRow* operator->() const { return &(*rows)[at]; }
        Iterator& operator++() {
            ++at;
            return *this;
        }
        Iterator operator++(int) { return {rows, at++}; }
        bool operator==(const Iterator& other) const { return at == other.at; }
    };
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, count}; }
};

// The texts of the first problems are kept, later ones only counted, so that
// no input makes the list grow without end.
constexpr std::size_t KeptProblems = 100;

// The colours that glyphs are drawn in, as ESC[...m sets them.
struct AnsiColours {
    std::uint8_t foreground = 7;  // PC colour 0-7
    std::uint8_t background = 0;
    bool bold = false;
    bool blinking = false;
    bool operator==(const AnsiColours&) const = default;
};

struct AnsiScreen {
    AnsiRows rows;
    // Page rows: a long enough input passes any 32-bit number.
    std::int64_t row = 1;
    int column = 1;
    std::int64_t savedRow = 1;
    int savedColumn = 1;
    AnsiColours colours;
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
    // The screen's colours as the numbers read so far would leave them, if
    // the sequence sets colours (ESC[...m).
    AnsiColours colours;
    std::vector<int> unknownColourNumbers;  // the first KeptProblems of them
    std::int64_t unknownColourNumberCount = 0;
    std::string quoted;  // the parameter bytes for a problem's text, the first few
    bool quotedCut = false;
};

// A run of glyphs among the bytes a row was played with.
struct PlayedRun {
    std::uint8_t at = 0;      // among the row's bytes
    std::uint8_t column = 0;  // where the run begins, from 0
    std::uint8_t length = 0;
};

// The bytes that took the cursor along a row to where it left it (a line
// feed, or the wrap after column 80), and the looks they drew: bytes alike
// but for their glyphs, played again from the same column in the same
// colours, draw the same looks, and only their glyphs need copying. A
// bulletin's lines are nearly all alike but for their glyphs.
struct PlayedRow {
    static constexpr std::size_t MostBytes = 248;
    bool known = false;            // false while it is being played, and before
    std::uint8_t firstColumn = 0;  // from 0, where the cursor stood
    AnsiColours colours;           // as they stood
    std::size_t byteCount = 0;
    std::array<char, MostBytes> bytes;
    // 0xFF for each byte that must come again, 0 for a glyph of a run.
    std::array<std::uint8_t, MostBytes> fixed;
    std::uint8_t runCount = 0;
    std::array<PlayedRun, 16> runs;
    bool returned = false;     // a carriage return played: only the line feed may follow
    std::uint8_t drawnTo = 0;  // the cells drawn, from firstColumn up to this one
    std::array<AnsiLook, ScreenColumns> looks;
    AnsiColours endColours;
    std::uint8_t endColumn = 0;  // where the cursor stands on the next row
};

struct AnsiRenderer {
    AnsiScreen screen;                     // screen.rows: the rows still held
    std::int64_t windowRows = WindowRows;  // how far above the cursor a row can still change
    std::int64_t firstHeldRow = 1;         // the page row of screen.rows.front(), or of the next row made
    std::int64_t lowestChangeableRow = 1;  // rows above it have left the window
    std::int64_t blankRowsLeft = 0;        // rows that left without ever being drawn on
    AnsiSequence sequence;
    // The last few rows played; the row being played is kept in place of the
    // oldest.
    std::vector<PlayedRow> rowsPlayed;
    std::size_t oldestRowPlayed = 0;
    bool keepingRowPlayed = false;
};

// Plays bytes until rows leave the window; returns the bytes not played yet.
// Take the rows that left before feeding the rest.
std::string_view feedAnsi(AnsiRenderer& renderer, std::string_view bytes);
// The end of the input: every row still held leaves the window.
void finishAnsi(AnsiRenderer& renderer);
// The next row that left the window, in order; false when there is none.
bool takeFinishedRow(AnsiRenderer& renderer, AnsiRow& row);
// The same row where the renderer holds it, valid until the renderer is
// fed again, or nullptr: a long bulletin's rows are not copied out.
const AnsiRow* takeFinishedRow(AnsiRenderer& renderer);

// A row as terminal text: UTF-8 glyphs up to its last written cell, and with
// `coloured` the cells' colours as SGR sequences; it ends with LF.
std::string rowAsTerminalText(const AnsiRow& row, bool coloured);

}  // namespace text
