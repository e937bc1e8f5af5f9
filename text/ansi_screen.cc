/*
 * Plays CP437 text with ANSI escape sequences onto rows of coloured cells and hands each row over
 * once it can no longer change. feedAnsi takes bytes step by step and stops early when rows have
 * left the window; the caller then empties takeLeftRow and feeds the returned rest. After the last
 * byte, finishAnsi releases the rows still held, and takeLeftRow gives them too. The renderer
 * carries the cursor, colours and half-read sequence between calls, so input may be split at any
 * byte. rowAsTerminalText stands apart and turns one finished row into UTF-8.
 */
#include "text/ansi_screen.h"

#include <algorithm>

#include "text/colours.h"
#include "text/cp437.h"

namespace text {
namespace {

// The cap is applied after each digit, so the next step reaches at most 9999 * 10 + 9 = 99999 and
// a long run of digits cannot overflow an int.
constexpr int MaxParameter = 9999;
// A problem quotes this much of a sequence's parameters; no real one is longer.
constexpr std::size_t QuotedParameterBytes = 64;

void countProblems(AnsiScreen& screen, std::int64_t count) { screen.problemCount += count; }

// The same problem `count` times over.
void addProblems(AnsiScreen& screen, std::int64_t count, const std::string& text) {
    // The count covers them all, while the list stops at KeptProblems, so hostile or broken input
    // cannot grow the list without end.
    countProblems(screen, count);
    for (std::int64_t kept = 0; kept < count && screen.problems.size() < KeptProblems; ++kept)
        screen.problems.push_back(text);
}

void addProblem(AnsiScreen& screen, const std::string& text) { addProblems(screen, 1, text); }

// Held rows have left when they lie above lowestChangeableRow. With no rows held this is false
// even if the window has moved on, because undrawn rows count only once something is drawn below
// them.
bool rowsHaveLeft(const AnsiRenderer& renderer) {
    return renderer.blankRowsLeft > 0 ||
           (!renderer.screen.rows.empty() && renderer.firstHeldRow < renderer.lowestChangeableRow);
}

std::int64_t heldRowsEnd(const AnsiRenderer& renderer) {
    return renderer.firstHeldRow + static_cast<std::int64_t>(renderer.screen.rows.size());
}

// Rows above the window that were never drawn on still show, blank, above
// the first row drawn below them.
void makeRowsDownTo(AnsiRenderer& renderer, std::int64_t row) {
    // With firstHeldRow 1 and lowestChangeableRow 6, rows 1 to 5 become five pending blanks and
    // holding starts at row 6. Counting them instead of storing them keeps a far cursor jump
    // cheap.
    if (renderer.screen.rows.empty() && renderer.firstHeldRow < renderer.lowestChangeableRow) {
        renderer.blankRowsLeft += renderer.lowestChangeableRow - renderer.firstHeldRow;
        renderer.firstHeldRow = renderer.lowestChangeableRow;
    }
    while (heldRowsEnd(renderer) <= row) renderer.screen.rows.emplace_back();
}

bool isGlyph(std::uint8_t byte) { return byte >= 32; }

// Draws the glyphs at the start of `bytes` that go on the cursor's row, up to
// and with the one in column 80; returns how many it took. A row is found
// once for the run, not for every glyph.
std::size_t drawGlyphRun(AnsiRenderer& renderer, std::string_view bytes) {
    AnsiScreen& screen = renderer.screen;
    std::size_t length = 0;
    // Column 1 leaves room for 80 glyphs, column 78 for 3. The cursor's column must be within 1 to
    // 80 here; then at least one glyph is taken and feedAnsi moves forward.
    std::size_t room = static_cast<std::size_t>(ScreenColumns + 1 - screen.column);
    while (length < bytes.size() && length < room && isGlyph(static_cast<std::uint8_t>(bytes[length]))) ++length;
    // A row that has left may already be with the caller, so its glyphs are dropped and each
    // counts as a problem. The cursor still advances below, as if they had been drawn.
    if (screen.row < renderer.lowestChangeableRow) {
        addProblems(screen, static_cast<std::int64_t>(length),
                    "row " + std::to_string(screen.row) + " written after it left the window");
    } else {
        makeRowsDownTo(renderer, screen.row);
        AnsiRow& cells = screen.rows[static_cast<std::size_t>(screen.row - renderer.firstHeldRow)];
        // Bold picks the bright half of the colours: foreground 7 becomes 15. It is added here and
        // not stored in screen.foreground, so bold and colour can be set in either order.
        AnsiCell drawn{0, static_cast<std::uint8_t>(screen.foreground + (screen.bold ? 8 : 0)),
                       static_cast<std::uint8_t>(screen.background), screen.blinking, true};
        for (std::size_t at = 0; at < length; ++at) {
            drawn.glyph = static_cast<std::uint8_t>(bytes[at]);
            cells[static_cast<std::size_t>(screen.column - 1) + at] = drawn;
        }
    }
    screen.column += static_cast<int>(length);
    // The wrap happens as soon as column 80 is filled, so a line feed right after a full row moves
    // down one more row.
    if (screen.column > ScreenColumns) {
        screen.column = 1;
        ++screen.row;
    }
    return length;
}

void startSequence(AnsiSequence& sequence) {
    sequence.stage = AnsiSequence::Stage::Parameters;
    // -1 means no digit has been read, which keeps an empty parameter apart from a written 0.
    sequence.number = -1;
    sequence.numbersRead = 0;
    sequence.firstNumbers[0] = -1;
    sequence.firstNumbers[1] = -1;
    sequence.resetsColours = false;
    sequence.setsBold = false;
    sequence.setsBlinking = false;
    sequence.setsForeground = -1;
    sequence.setsBackground = -1;
    sequence.unknownColourNumbers.clear();
    sequence.unknownColourNumberCount = 0;
    sequence.quoted.clear();
    sequence.quotedCut = false;
}

// What the number would do as a colour, in order after the numbers before it.
void takeColourNumber(AnsiSequence& sequence, int value) {
    if (value <= 0) {
        sequence.resetsColours = true;
        sequence.setsBold = false;
        sequence.setsBlinking = false;
        sequence.setsForeground = -1;
        sequence.setsBackground = -1;
    } else if (value == 1) {
        sequence.setsBold = true;
    } else if (value == 5) {
        sequence.setsBlinking = true;
    } else if (value >= 30 && value <= 37) {
        sequence.setsForeground = pcColourOfAnsi(value - 30);
    } else if (value >= 40 && value <= 47) {
        sequence.setsBackground = pcColourOfAnsi(value - 40);
    } else {
        if (sequence.unknownColourNumbers.size() < KeptProblems) sequence.unknownColourNumbers.push_back(value);
        ++sequence.unknownColourNumberCount;
    }
}

void endNumber(AnsiSequence& sequence) {
    // Only the first two numbers are kept by position, enough for the row and column of 'H'; later
    // ones still count as colours.
    if (sequence.numbersRead < 2) sequence.firstNumbers[sequence.numbersRead++] = sequence.number;
    takeColourNumber(sequence, sequence.number);
    sequence.number = -1;
}

bool isParameterByte(std::uint8_t byte) { return (byte >= '0' && byte <= '9') || byte == ';'; }

void readParameterByte(AnsiSequence& sequence, std::uint8_t byte) {
    if (sequence.quoted.size() < QuotedParameterBytes) sequence.quoted += static_cast<char>(byte);
    else sequence.quotedCut = true;
    if (byte == ';') {
        endNumber(sequence);
    } else {
        // Larger numbers mean nothing more on an 80-column display.
        sequence.number = std::min(MaxParameter, (sequence.number < 0 ? 0 : sequence.number * 10) + (byte - '0'));
    }
}

void applyGraphics(AnsiScreen& screen, const AnsiSequence& sequence) {
    // The reset must come first, since the other fields hold only what followed the last reset in
    // the sequence.
    if (sequence.resetsColours) {
        screen.foreground = 7;
        screen.background = 0;
        screen.bold = false;
        screen.blinking = false;
    }
    if (sequence.setsBold) screen.bold = true;
    if (sequence.setsBlinking) screen.blinking = true;
    if (sequence.setsForeground >= 0) screen.foreground = sequence.setsForeground;
    if (sequence.setsBackground >= 0) screen.background = sequence.setsBackground;
    for (int value : sequence.unknownColourNumbers) addProblem(screen, "SGR " + std::to_string(value));
    // addProblem has already counted the numbers that were kept, so only the rest are added: of
    // 100 unknown numbers with 40 kept, 60.
    countProblems(screen,
                  sequence.unknownColourNumberCount - static_cast<std::int64_t>(sequence.unknownColourNumbers.size()));
}

// A clear starts a new page below the rows that have left the window.
void clearPage(AnsiRenderer& renderer) {
    renderer.screen.rows.clear();
    renderer.firstHeldRow = 1;
    renderer.lowestChangeableRow = 1;
    renderer.screen.row = 1;
    renderer.screen.column = 1;
}

void applySequence(AnsiRenderer& renderer, char command) {
    AnsiSequence& sequence = renderer.sequence;
    AnsiScreen& screen = renderer.screen;
    // No ';' follows the last number, so the command byte ends it: in 5;10H the 10 is stored here.
    // With no parameters at all this stores one empty number, which is why a bare 'm' resets the
    // colours.
    endNumber(sequence);
    auto valueOr = [&](int index, int fallback) {
        // A missing, empty or zero number gives the fallback, so 0;0H goes to row 1, column 1.
        return index < sequence.numbersRead && sequence.firstNumbers[index] > 0 ? sequence.firstNumbers[index]
                                                                                : fallback;
    };
    switch (command) {
        case 'H':
            // A display keeps the cursor on its columns, whatever it is told.
            screen.row = valueOr(0, 1);
            screen.column = std::min(ScreenColumns, valueOr(1, 1));
            break;
        case 'C':
            screen.column = std::min(ScreenColumns, screen.column + valueOr(0, 1));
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
            // The page is cleared whatever the number; any other than 2 is also reported.
            if (valueOr(0, 0) != 2) addProblem(screen, "ESC[J without 2");
            clearPage(renderer);
            break;
        case 'm':
            applyGraphics(screen, sequence);
            break;
        default:
            addProblem(screen, "ESC[" + sequence.quoted + (sequence.quotedCut ? "..." : "") + command);
    }
}

// CR, LF and the start of a sequence; the other control bytes show nothing.
void playControlByte(AnsiRenderer& renderer, std::uint8_t byte) {
    AnsiScreen& screen = renderer.screen;
    if (byte == 0x1B) {
        renderer.sequence.stage = AnsiSequence::Stage::Escape;
    } else if (byte == '\r') {
        screen.column = 1;
    } else if (byte == '\n') {
        ++screen.row;
    }
}

// Plays a run of glyphs or one other byte from the start of `bytes`; returns
// how many bytes it took. A lone ESC takes none: the byte after it is played
// again, as text.
std::size_t playStep(AnsiRenderer& renderer, std::string_view bytes) {
    AnsiSequence& sequence = renderer.sequence;
    auto byte = static_cast<std::uint8_t>(bytes.front());
    // `bytes` must not be empty. An unfinished sequence takes precedence over text, so glyph bytes
    // such as '[' or 'H' are read as part of it.
    if (sequence.stage == AnsiSequence::Stage::Escape) {
        if (byte == '[') {
            startSequence(sequence);
            return 1;
        }
        addProblem(renderer.screen, "lone ESC");
        sequence.stage = AnsiSequence::Stage::Text;
        return 0;
    }
    if (sequence.stage == AnsiSequence::Stage::Parameters) {
        if (isParameterByte(byte)) {
            readParameterByte(sequence, byte);
        } else {
            // Any byte that is not a digit or ';' ends the sequence as its command, even a control
            // byte, which then lands in the unknown commands.
            sequence.stage = AnsiSequence::Stage::Text;
            applySequence(renderer, static_cast<char>(byte));
        }
        return 1;
    }
    if (isGlyph(byte)) return drawGlyphRun(renderer, bytes);
    playControlByte(renderer, byte);
    return 1;
}

void keepWindowAtCursor(AnsiRenderer& renderer) {
    // With windowRows 25 and the cursor on row 30, rows from 5 down can still change. The maximum
    // keeps the limit from falling when the cursor moves up, since rows above it may be gone.
    renderer.lowestChangeableRow = std::max(renderer.lowestChangeableRow, renderer.screen.row - renderer.windowRows);
}

void endSequenceAtEndOfInput(AnsiRenderer& renderer) {
    if (renderer.sequence.stage == AnsiSequence::Stage::Escape) addProblem(renderer.screen, "lone ESC");
    if (renderer.sequence.stage == AnsiSequence::Stage::Parameters) addProblem(renderer.screen, "unfinished sequence");
    renderer.sequence.stage = AnsiSequence::Stage::Text;
}

}  // namespace

std::string_view feedAnsi(AnsiRenderer& renderer, std::string_view bytes) {
    std::size_t at = 0;
    // While left rows wait, no byte is taken, so feeding again without emptying takeLeftRow gets
    // the same bytes back. The result is a view into the caller's buffer.
    while (at < bytes.size() && !rowsHaveLeft(renderer)) {
        at += playStep(renderer, bytes.substr(at));
        keepWindowAtCursor(renderer);
    }
    return bytes.substr(at);
}

void finishAnsi(AnsiRenderer& renderer) {
    endSequenceAtEndOfInput(renderer);
    // Moving the limit past the last held row makes them all leave. Rows the cursor only passed
    // below the last drawn one are not held, so they do not appear.
    renderer.lowestChangeableRow = std::max(renderer.lowestChangeableRow, heldRowsEnd(renderer));
}

bool takeLeftRow(AnsiRenderer& renderer, AnsiRow& row) {
    // Blank rows go first because they lie above the first held row.
    if (renderer.blankRowsLeft > 0) {
        --renderer.blankRowsLeft;
        row = AnsiRow{};
        return true;
    }
    if (!rowsHaveLeft(renderer)) return false;
    row = renderer.screen.rows.front();
    renderer.screen.rows.pop_front();
    ++renderer.firstHeldRow;
    return true;
}

std::string rowAsTerminalText(const AnsiRow& row, bool coloured) {
    std::string text;
    // No cell has colour -1, so the first cell written out gets its colour codes; after that they
    // appear only on a change.
    int colour = -1;
    int background = -1;
    int last = ScreenColumns;
    while (last > 0 && !row[static_cast<std::size_t>(last - 1)].written) --last;
    for (int column = 0; column < last; ++column) {
        const AnsiCell& cell = row[static_cast<std::size_t>(column)];
        if (coloured && (cell.colour != colour || cell.background != background)) {
            colour = cell.colour;
            background = cell.background;
            text += "\x1b[" + std::to_string(ansiForeground(colour)) + ";" +
                    std::to_string(ansiBackground(background)) + "m";
        }
        // The local string has the namespace's name, but a name before :: is looked up without
        // variables, so this still finds the namespace.
        text::appendUtf8(text, text::cp437Glyph(cell.glyph));
    }
    if (coloured) text += "\x1b[0m";
    text += '\n';
    return text;
}

}  // namespace text
