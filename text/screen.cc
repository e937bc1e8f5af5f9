/*
 * Plays bytes onto a grid of CP437 cells in memory and turns the result into a UTF-8 log.
 * writeByte stores or acts on one byte at the cursor; a line feed on the bottom row moves the top
 * row to scrolledOff, which screenLog prints ahead of the grid.
 */
#include "text/screen.h"

#include "text/cp437.h"

namespace text {
namespace {

ScreenRow blankRow() {
    ScreenRow row;
    row.fill(' ');
    return row;
}

// On row 25 the cursor stays and the rows move up instead; the column is kept either way.
void lineFeed(Screen& screen) {
    if (screen.row < ScreenRows) {
        ++screen.row;
        return;
    }
    screen.scrolledOff.push_back(screen.cells[0]);
    for (int r = 1; r < ScreenRows; ++r) screen.cells[r - 1] = screen.cells[r];
    screen.cells[ScreenRows - 1] = blankRow();
}

// writeByte stores a 0 byte as a cell like any other.
bool isBlankCell(std::uint8_t cell) { return cell == ' ' || cell == 0; }

bool isBlankRow(const ScreenRow& row) {
    for (std::uint8_t cell : row)
        if (!isBlankCell(cell)) return false;
    return true;
}

void appendRow(std::string& out, const ScreenRow& row) {
    int last = ScreenColumns;
    while (last > 0 && isBlankCell(row[last - 1])) --last;
    for (int c = 0; c < last; ++c) appendUtf8(out, cp437Glyph(row[c]));
    out += '\n';
}

}  // namespace

Screen blankScreen() {
    Screen screen;
    screen.cells.fill(blankRow());
    return screen;
}

// Keeps scrolledOff and the colour; the wiped rows do not reach the log.
void clearScreen(Screen& screen) {
    screen.cells.fill(blankRow());
    screen.column = 1;
    screen.row = 1;
}

void moveCursor(Screen& screen, int column, int row) {
    if (column < 1 || column > ScreenColumns || row < 1 || row > ScreenRows) return;
    screen.column = column;
    screen.row = row;
}

ByteEffect writeByte(Screen& screen, std::uint8_t byte) {
    switch (byte) {
        case Bell:
            return ByteEffect::Bell;
        case Backspace:
            if (screen.column > 1) --screen.column;
            return ByteEffect::Moved;
        case CarriageReturn:
            screen.column = 1;
            return ByteEffect::Moved;
        case LineFeed:
            lineFeed(screen);
            return ByteEffect::Moved;
        default:
            break;
    }
    screen.cells[screen.row - 1][screen.column - 1] = byte;
    if (screen.column < ScreenColumns) {
        ++screen.column;
        return ByteEffect::Shown;
    }
    // The wrap comes at once: a byte in column 80 of row 25 already scrolls, and CR LF after it
    // leaves an empty row.
    screen.column = 1;
    lineFeed(screen);
    return ByteEffect::ShownAndWrapped;
}

std::string screenLog(const Screen& screen) {
    std::string out;
    for (const ScreenRow& row : screen.scrolledOff) appendRow(out, row);
    // Only blank rows at the grid's end are dropped; those in scrolledOff stay.
    int lastRow = ScreenRows;
    while (lastRow > 0 && isBlankRow(screen.cells[lastRow - 1])) --lastRow;
    for (int r = 0; r < lastRow; ++r) appendRow(out, screen.cells[r]);
    return out;
}

}  // namespace text
