/*
 * Plays a byte stream onto an 80-column grid of cells and reads the grid back as raw CP437 bytes,
 * colours or UTF-8 terminal text. renderAnsi walks the bytes once: printable ones go to putGlyph,
 * escape sequences to applySequence and from there, for colours, to applyGraphics. They all change
 * the same AnsiScreen, whose cursor counts from 1 while its rows and cells are indexed from 0. A
 * sequence the display does not know is noted in problems and the rendering goes on.
 */
#include "bbsdata/ansi_screen.h"

#include <algorithm>

#include "platform/cp437.h"

namespace preview {
namespace {

// ANSI colour order to the PC palette.
constexpr int PcColourOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// The same numbers as the table above: the mapping swaps 1 with 4 and 3 with 6, so it is its own
// inverse.
constexpr int AnsiOfPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// The cap keeps the sum in parameters() far inside an int, however many digits a sequence carries:
// at most 9999 * 10 + 9.
constexpr int MaxParameter = 9999;

void ensureRow(AnsiScreen& screen, int row) {
    while (static_cast<int>(screen.rows.size()) < row) screen.rows.emplace_back();
}

void putGlyph(AnsiScreen& screen, std::uint8_t glyph) {
    // Rows are made only when a glyph lands, so cursor moves alone do not lengthen the screen.
    ensureRow(screen, screen.row);
    AnsiCell& cell = screen.rows[static_cast<std::size_t>(screen.row - 1)][static_cast<std::size_t>(screen.column - 1)];
    cell.glyph = glyph;
    cell.colour = static_cast<std::uint8_t>(screen.foreground + (screen.bold ? 8 : 0));
    cell.background = static_cast<std::uint8_t>(screen.background);
    cell.written = true;
    // The wrap comes at once, not with the next glyph: after 80 glyphs on row 1 the cursor stands
    // at row 2, column 1, and a CR LF then takes it to row 3.
    if (++screen.column > 80) {
        screen.column = 1;
        ++screen.row;
    }
}

// An absent number becomes -1, and there is one value more than there are semicolons: "" gives
// {-1} and "1;;5" gives {1, -1, 5}.
std::vector<int> parameters(std::string_view text) {
    std::vector<int> values;
    int value = -1;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            // Larger numbers mean nothing more on an 80-column display.
            value = std::min(MaxParameter, (value < 0 ? 0 : value * 10) + (c - '0'));
        } else {
            values.push_back(value);
            value = -1;
        }
    }
    values.push_back(value);
    return values;
}

void applyGraphics(AnsiScreen& screen, const std::vector<int>& values) {
    for (int value : values) {
        // An absent number resets too, so a bare ESC[m works like ESC[0m. Values apply from left
        // to right: 0;1;33 resets, sets bold, then sets foreground 6, which putGlyph stores as 14.
        if (value <= 0) {
            screen.foreground = 7;
            screen.background = 0;
            screen.bold = false;
        } else if (value == 1) {
            screen.bold = true;
        } else if (value >= 30 && value <= 37) {
            screen.foreground = PcColourOfAnsi[value - 30];
        } else if (value >= 40 && value <= 47) {
            screen.background = PcColourOfAnsi[value - 40];
        } else if (value != 5) {
            screen.problems.push_back("SGR " + std::to_string(value));
        }
    }
}

void applySequence(AnsiScreen& screen, std::string_view text, char command) {
    std::vector<int> values = parameters(text);
    // Zero counts as absent: ESC[0;0H goes to row 1, column 1, and ESC[0C still moves one column.
    auto valueOr = [&](std::size_t index, int fallback) {
        return index < values.size() && values[index] > 0 ? values[index] : fallback;
    };
    switch (command) {
        case 'H':
            // A display keeps the cursor on its columns, whatever it is told.
            screen.row = valueOr(0, 1);
            screen.column = std::min(80, valueOr(1, 1));
            break;
        case 'C':
            screen.column = std::min(80, screen.column + valueOr(0, 1));
            break;
        case 's':
            screen.savedRow = screen.row;
            screen.savedColumn = screen.column;
            break;
        case 'u':
            screen.row = screen.savedRow;
            screen.column = screen.savedColumn;
            break;
        case 'J':
            // The screen is cleared whatever the parameter is; one other than 2 is only noted.
            // Colours and the saved position outlive the clear.
            if (valueOr(0, 0) != 2) screen.problems.push_back("ESC[J without 2");
            screen.rows.clear();
            screen.row = 1;
            screen.column = 1;
            break;
        case 'm':
            applyGraphics(screen, values);
            break;
        default:
            screen.problems.push_back(std::string("ESC[") + std::string(text) + command);
    }
}

}  // namespace

AnsiScreen renderAnsi(std::string_view bytes) {
    AnsiScreen screen;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        auto byte = static_cast<std::uint8_t>(bytes[at]);
        if (byte == 0x1B) {
            if (at + 1 >= bytes.size() || bytes[at + 1] != '[') {
                screen.problems.push_back("lone ESC");
                // Only the ESC is dropped; the byte after it is played as ordinary input.
                continue;
            }
            std::size_t end = at + 2;
            while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) ++end;
            if (end >= bytes.size()) {
                screen.problems.push_back("unfinished sequence");
                break;
            }
            applySequence(screen, bytes.substr(at + 2, end - at - 2), bytes[end]);
            // Leaves the index on the command byte, which the loop's own step then passes.
            at = end;
        } else if (byte == '\r') {
            screen.column = 1;
        } else if (byte == '\n') {
            // LF keeps the column; going back to the left edge takes a CR. Other control bytes are
            // ignored without a note.
            ++screen.row;
        } else if (byte >= 32) {
            putGlyph(screen, byte);
        }
    }
    return screen;
}

std::string cellsText(const AnsiScreen& screen, int row, int firstColumn, int lastColumn) {
    if (row < 1 || row > static_cast<int>(screen.rows.size())) return "";
    std::string text;
    for (int column = firstColumn; column <= lastColumn && column <= 80; ++column)
        text += static_cast<char>(screen.rows[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)].glyph);
    return text;
}

std::string rowText(const AnsiScreen& screen, int row) {
    std::string text = cellsText(screen, row, 1, 80);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

int cellColour(const AnsiScreen& screen, int row, int column) {
    // -1 lies outside the colours 0-15, so it cannot be taken for a cell's colour.
    if (row < 1 || row > static_cast<int>(screen.rows.size())) return -1;
    return screen.rows[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)].colour;
}

std::string screenAsTerminalText(const AnsiScreen& screen, bool coloured) {
    std::string text;
    for (const auto& row : screen.rows) {
        // No cell has colour -1, so the first cell printed in each row states its colours anew. It
        // must, because the row before ended with a reset.
        int colour = -1;
        int background = -1;
        // Only cells never written are cut from the end; written spaces stay, since their
        // background may show.
        int last = 80;
        while (last > 0 && !row[static_cast<std::size_t>(last - 1)].written) --last;
        for (int column = 0; column < last; ++column) {
            const AnsiCell& cell = row[static_cast<std::size_t>(column)];
            if (coloured && (cell.colour != colour || cell.background != background)) {
                colour = cell.colour;
                background = cell.background;
                // Colours from 8 up use the bright codes: colour 14 on background 1 gives 90 + 3 =
                // 93 and 40 + 4 = 44.
                int foreground = (colour < 8 ? 30 : 90) + AnsiOfPcColour[colour & 7];
                text += "\x1b[" + std::to_string(foreground) + ";" + std::to_string(40 + AnsiOfPcColour[background]) + "m";
            }
            platform::appendUtf8(text, platform::cp437Glyph(cell.glyph));
        }
        if (coloured) text += "\x1b[0m";
        text += '\n';
    }
    return text;
}

}  // namespace preview
