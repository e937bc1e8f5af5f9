#include "text/ansi_screen.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

#include "text/colours.h"
#include "text/cp437.h"

namespace text {
namespace {

constexpr int MaxParameter = 9999;
constexpr std::size_t RowCells = ScreenColumns;
// A problem quotes this much of a sequence's parameters; no real one is longer.
constexpr std::size_t QuotedParameterBytes = 64;

void countProblems(AnsiScreen& screen, std::int64_t count) { screen.problemCount += count; }

// The same problem `count` times over.
void addProblems(AnsiScreen& screen, std::int64_t count, const std::string& text) {
    countProblems(screen, count);
    for (std::int64_t kept = 0; kept < count && screen.problems.size() < KeptProblems; ++kept)
        screen.problems.push_back(text);
}

void addProblem(AnsiScreen& screen, const std::string& text) { addProblems(screen, 1, text); }

bool rowsHaveLeft(const AnsiRenderer& renderer) {
    return renderer.blankRowsLeft > 0 ||
           (!renderer.screen.rows.empty() && renderer.firstHeldRow < renderer.lowestChangeableRow);
}

std::int64_t heldRowsEnd(const AnsiRenderer& renderer) {
    return renderer.firstHeldRow + static_cast<std::int64_t>(renderer.screen.rows.size());
}

const AnsiRow BlankRow{};

// A short page's rows, held in a ring that doubles as they come.
constexpr std::size_t ShortPageRows = 256;

// The rows held are never more than the window and the cursor's row: a
// page that outgrows a short one takes room for all of them at once, not
// new memory at every doubling of a long bulletin's rows.
void makeRoomForOneMoreRow(AnsiRenderer& renderer) {
    AnsiRows& rows = renderer.screen.rows;
    if (rows.size() < rows.room) return;
    std::size_t room = std::max<std::size_t>(16, rows.size() * 2);
    if (rows.size() >= ShortPageRows && renderer.windowRows < std::numeric_limits<std::int32_t>::max())
        room = std::max(room, static_cast<std::size_t>(renderer.windowRows) + 1);
    rows.growTo(room);
}

// Rows above the window that were never drawn on still show, blank, above
// the first row drawn below them.
void makeRowsDownTo(AnsiRenderer& renderer, std::int64_t row) {
    if (renderer.screen.rows.empty() && renderer.firstHeldRow < renderer.lowestChangeableRow) {
        renderer.blankRowsLeft += renderer.lowestChangeableRow - renderer.firstHeldRow;
        renderer.firstHeldRow = renderer.lowestChangeableRow;
    }
    while (heldRowsEnd(renderer) <= row) {
        makeRoomForOneMoreRow(renderer);
        renderer.screen.rows.push_back(BlankRow);
    }
}

bool isGlyph(std::uint8_t byte) { return byte >= 32; }

// The glyphs at the start of `bytes`, at most `room` of them. Eight bytes
// are looked at a time: less than 0x20 in a byte borrows through its high
// bit, which no byte of 0x20 or more sets below, nor one of 0x80 or more
// keeps set.
std::size_t glyphRunLength(std::string_view bytes, std::size_t room) {
    constexpr std::uint64_t Spaces = 0x2020202020202020, HighBits = 0x8080808080808080;
    std::size_t length = 0;
    for (; length + 8 <= room; length += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + length, sizeof word);
        if (((word - Spaces) & ~word & HighBits) != 0) break;
    }
    while (length < room && isGlyph(static_cast<std::uint8_t>(bytes[length]))) ++length;
    return length;
}

AnsiLook lookOfColours(const AnsiColours& colours) {
    return lookOf(colours.foreground + (colours.bold ? 8 : 0), colours.background, colours.blinking);
}

// `count` cells from `looks` on take `look`, four at a time.
void fillLooks(AnsiLook* looks, std::size_t count, AnsiLook look) {
    std::uint64_t four = look * std::uint64_t{0x0001000100010001};
    std::size_t at = 0;
    for (; at + 4 <= count; at += 4) std::memcpy(looks + at, &four, sizeof four);
    for (; at < count; ++at) looks[at] = look;
}

// Draws the glyphs at the start of `bytes` that go on the cursor's row, up to
// and with the one in column 80; returns how many it took. A row is found
// once for the run, and the run copied whole.
std::size_t drawGlyphRun(AnsiRenderer& renderer, std::string_view bytes) {
    AnsiScreen& screen = renderer.screen;
    std::size_t room = std::min(bytes.size(), static_cast<std::size_t>(ScreenColumns + 1 - screen.column));
    std::size_t length = glyphRunLength(bytes, room);
    if (screen.row < renderer.lowestChangeableRow) {
        addProblems(screen, static_cast<std::int64_t>(length),
                    "row " + std::to_string(screen.row) + " written after it left the window");
    } else {
        makeRowsDownTo(renderer, screen.row);
        AnsiRow& row = screen.rows[static_cast<std::size_t>(screen.row - renderer.firstHeldRow)];
        auto first = static_cast<std::size_t>(screen.column - 1);
        const AnsiColours& colours = screen.colours;
        std::memcpy(row.glyphs.data() + first, bytes.data(), length);
        fillLooks(row.looks.data() + first, length, lookOfColours(colours));
        row.cellsDrawnOn = static_cast<std::uint8_t>(std::max(first + length, std::size_t{row.cellsDrawnOn}));
    }
    screen.column += static_cast<int>(length);
    if (screen.column > ScreenColumns) {
        screen.column = 1;
        ++screen.row;
    }
    return length;
}

void startSequence(AnsiSequence& sequence, const AnsiColours& colours) {
    sequence.stage = AnsiSequence::Stage::Parameters;
    sequence.number = -1;
    sequence.numbersRead = 0;
    sequence.firstNumbers[0] = -1;
    sequence.firstNumbers[1] = -1;
    sequence.colours = colours;
    sequence.unknownColourNumbers.clear();
    sequence.unknownColourNumberCount = 0;
    sequence.quoted.clear();
    sequence.quotedCut = false;
}

// What colour number `value` does to `colours`, after the numbers before
// it; false for a number that means nothing to the display.
bool applyColourNumber(AnsiColours& colours, int value) {
    if (value >= 30 && value <= 37) {
        colours.foreground = pcColourOfAnsi(value - 30);
    } else if (value >= 40 && value <= 47) {
        colours.background = pcColourOfAnsi(value - 40);
    } else if (value <= 0) {
        colours = AnsiColours{};
    } else if (value == 1) {
        colours.bold = true;
    } else if (value == 5) {
        colours.blinking = true;
    } else {
        return false;
    }
    return true;
}

void takeColourNumber(AnsiSequence& sequence, int value) {
    if (applyColourNumber(sequence.colours, value)) return;
    if (sequence.unknownColourNumbers.size() < KeptProblems) sequence.unknownColourNumbers.push_back(value);
    ++sequence.unknownColourNumberCount;
}

void endNumber(AnsiSequence& sequence) {
    if (sequence.numbersRead < 2) sequence.firstNumbers[sequence.numbersRead++] = sequence.number;
    takeColourNumber(sequence, sequence.number);
    sequence.number = -1;
}

bool isParameterByte(std::uint8_t byte) { return (byte >= '0' && byte <= '9') || byte == ';'; }

void takeParameterByte(AnsiSequence& sequence, std::uint8_t byte) {
    if (byte == ';') {
        endNumber(sequence);
    } else {
        // Larger numbers mean nothing more on an 80-column display.
        sequence.number = std::min(MaxParameter, (sequence.number < 0 ? 0 : sequence.number * 10) + (byte - '0'));
    }
}

// A parameter byte of a sequence that began in an earlier block: quoted as
// it comes, for a problem's text.
void readParameterByte(AnsiSequence& sequence, std::uint8_t byte) {
    if (sequence.quoted.size() < QuotedParameterBytes) sequence.quoted += static_cast<char>(byte);
    else sequence.quotedCut = true;
    takeParameterByte(sequence, byte);
}

void applyGraphics(AnsiScreen& screen, const AnsiSequence& sequence) {
    screen.colours = sequence.colours;
    for (int value : sequence.unknownColourNumbers) addProblem(screen, "SGR " + std::to_string(value));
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

// `quoted`: the first of the parameter bytes, for a problem's text.
void applySequence(AnsiRenderer& renderer, char command, std::string_view quoted, bool quotedCut) {
    AnsiSequence& sequence = renderer.sequence;
    AnsiScreen& screen = renderer.screen;
    endNumber(sequence);
    auto valueOr = [&](int index, int fallback) {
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
            if (valueOr(0, 0) != 2) addProblem(screen, "ESC[J without 2");
            clearPage(renderer);
            break;
        case 'm':
            applyGraphics(screen, sequence);
            break;
        default:
            addProblem(screen, "ESC[" + std::string(quoted) + (quotedCut ? "..." : "") + command);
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

// A whole ESC[...m at the start of `bytes` whose numbers the display all
// knows, as nearly every one is: its length, and `colours` as it leaves
// them. 0, and `colours` as they were, for anything else, and for bytes that
// end before its command.
std::size_t readKnownColours(std::string_view bytes, AnsiColours& colours) {
    if (bytes.size() < 3 || bytes[1] != '[') return 0;
    AnsiColours changed = colours;
    bool known = true;
    int number = -1;
    for (std::size_t end = 2; end < bytes.size(); ++end) {
        unsigned digit = static_cast<std::uint8_t>(bytes[end]) - unsigned{'0'};
        if (digit <= 9) {
            number = std::min(MaxParameter, std::max(number, 0) * 10 + static_cast<int>(digit));
            continue;
        }
        known = applyColourNumber(changed, number) && known;
        if (bytes[end] != ';') {
            if (bytes[end] != 'm' || !known) return 0;
            colours = changed;
            return end + 1;
        }
        number = -1;
    }
    return 0;
}

// A sequence that lies whole at the start of `bytes` (ESC, "[", its
// parameters and its command) is played at once, its parameters read where
// they lie. Returns its length, or 0 when `bytes` end before its command.
std::size_t playWholeSequence(AnsiRenderer& renderer, std::string_view bytes) {
    if (std::size_t length = readKnownColours(bytes, renderer.screen.colours)) return length;
    if (bytes.size() < 3 || bytes[1] != '[') return 0;
    std::size_t end = 2;
    while (end < bytes.size() && isParameterByte(static_cast<std::uint8_t>(bytes[end]))) ++end;
    if (end == bytes.size()) return 0;
    AnsiSequence& sequence = renderer.sequence;
    startSequence(sequence, renderer.screen.colours);
    std::string_view parameters = bytes.substr(2, end - 2);
    for (char byte : parameters) takeParameterByte(sequence, static_cast<std::uint8_t>(byte));
    sequence.stage = AnsiSequence::Stage::Text;
    applySequence(renderer, bytes[end], parameters.substr(0, QuotedParameterBytes),
                  parameters.size() > QuotedParameterBytes);
    return end + 1;
}

// Glyphs, known colours and carriage returns on the cursor's row, played
// with the row found once and the cursor kept at hand until a byte would
// take it off the row (the wrap after column 80 included) or rows leave the
// window: nearly every line of a bulletin is no more. Returns how many
// bytes it took; the rest is played step by step.
std::size_t playAlongTheRow(AnsiRenderer& renderer, std::string_view bytes) {
    AnsiScreen& screen = renderer.screen;
    if (renderer.sequence.stage != AnsiSequence::Stage::Text) return 0;
    AnsiRow* row = nullptr;  // found as the first glyph is drawn
    auto column = static_cast<std::size_t>(screen.column - 1);
    AnsiLook look = lookOfColours(screen.colours);
    std::size_t at = 0;
    while (at < bytes.size()) {
        auto byte = static_cast<std::uint8_t>(bytes[at]);
        if (isGlyph(byte)) {
            if (row == nullptr) {
                if (screen.row < renderer.lowestChangeableRow) break;
                makeRowsDownTo(renderer, screen.row);
                row = &screen.rows[static_cast<std::size_t>(screen.row - renderer.firstHeldRow)];
            }
            std::string_view glyphs = bytes.substr(at);
            std::size_t length = glyphRunLength(glyphs, std::min(glyphs.size(), RowCells - column));
            std::memcpy(row->glyphs.data() + column, glyphs.data(), length);
            fillLooks(row->looks.data() + column, length, look);
            column += length;
            at += length;
            row->cellsDrawnOn = static_cast<std::uint8_t>(std::max(column, std::size_t{row->cellsDrawnOn}));
            if (column == RowCells || rowsHaveLeft(renderer)) break;
        } else if (byte == 0x1B) {
            std::size_t length = readKnownColours(bytes.substr(at), screen.colours);
            if (length == 0) break;
            look = lookOfColours(screen.colours);
            at += length;
        } else if (byte == '\r') {
            column = 0;
            ++at;
        } else {
            break;
        }
    }
    screen.column = static_cast<int>(column) + 1;
    if (column == RowCells) {
        screen.column = 1;
        ++screen.row;
    }
    return at;
}

// Plays a run of glyphs, a whole sequence or one other byte from the start
// of `bytes`; returns how many bytes it took. A lone ESC takes none: the
// byte after it is played again, as text.
std::size_t playStep(AnsiRenderer& renderer, std::string_view bytes) {
    AnsiSequence& sequence = renderer.sequence;
    auto byte = static_cast<std::uint8_t>(bytes.front());
    if (sequence.stage == AnsiSequence::Stage::Text) {
        if (isGlyph(byte)) return drawGlyphRun(renderer, bytes);
        if (byte == 0x1B)
            if (std::size_t played = playWholeSequence(renderer, bytes)) return played;
    }
    if (sequence.stage == AnsiSequence::Stage::Escape) {
        if (byte == '[') {
            startSequence(sequence, renderer.screen.colours);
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
            sequence.stage = AnsiSequence::Stage::Text;
            applySequence(renderer, static_cast<char>(byte), sequence.quoted, sequence.quotedCut);
        }
        return 1;
    }
    playControlByte(renderer, byte);
    return 1;
}

void keepWindowAtCursor(AnsiRenderer& renderer) {
    renderer.lowestChangeableRow = std::max(renderer.lowestChangeableRow, renderer.screen.row - renderer.windowRows);
}

void endSequenceAtEndOfInput(AnsiRenderer& renderer) {
    if (renderer.sequence.stage == AnsiSequence::Stage::Escape) addProblem(renderer.screen, "lone ESC");
    if (renderer.sequence.stage == AnsiSequence::Stage::Parameters) addProblem(renderer.screen, "unfinished sequence");
    renderer.sequence.stage = AnsiSequence::Stage::Text;
}

}  // namespace

void AnsiRows::growTo(std::size_t rows) {
    if (rows <= room) return;
    std::vector<AnsiRow> grown(rows);
    for (std::size_t at = 0; at < count; ++at) grown[at] = (*this)[at];
    slots.swap(grown);
    room = rows;
    first = 0;
}

void AnsiRows::push_back(const AnsiRow& row) {
    if (count == room) growTo(std::max<std::size_t>(16, room * 2));
    slots[slotOf(count)] = row;
    ++count;
}

std::string_view feedAnsi(AnsiRenderer& renderer, std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size() && !rowsHaveLeft(renderer)) {
        std::int64_t row = renderer.screen.row;
        std::size_t played = playAlongTheRow(renderer, bytes.substr(at));
        at += played != 0 ? played : playStep(renderer, bytes.substr(at));
        // The window follows the cursor's row, and nothing else.
        if (renderer.screen.row != row) keepWindowAtCursor(renderer);
    }
    return bytes.substr(at);
}

void finishAnsi(AnsiRenderer& renderer) {
    endSequenceAtEndOfInput(renderer);
    renderer.lowestChangeableRow = std::max(renderer.lowestChangeableRow, heldRowsEnd(renderer));
}

const AnsiRow* takeLeftRow(AnsiRenderer& renderer) {
    if (renderer.blankRowsLeft > 0) {
        --renderer.blankRowsLeft;
        return &BlankRow;
    }
    if (!rowsHaveLeft(renderer)) return nullptr;
    // The row's slot is taken again only by a row made after it.
    const AnsiRow& row = renderer.screen.rows.front();
    renderer.screen.rows.pop_front();
    ++renderer.firstHeldRow;
    return &row;
}

bool takeLeftRow(AnsiRenderer& renderer, AnsiRow& row) {
    const AnsiRow* left = takeLeftRow(renderer);
    if (left != nullptr) row = *left;
    return left != nullptr;
}

std::string rowAsTerminalText(const AnsiRow& row, bool coloured) {
    std::string text;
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
        text::appendUtf8(text, text::cp437Glyph(cell.glyph));
    }
    if (coloured) text += "\x1b[0m";
    text += '\n';
    return text;
}

}  // namespace text
