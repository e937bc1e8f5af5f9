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

const AnsiRow BlankRow{};

// A short page's rows, held in a ring that doubles as they come.
constexpr std::size_t ShortPageRows = 256;

// The rows held are never more than the window and the cursor's row: a
// page that outgrows a short one takes room for all of them at once, not
// new memory at every doubling of a long bulletin's rows.
void makeRoomForOneMoreRow(AnsiRenderer& renderer) {
    AnsiRows& rows = renderer.screen.rows;
    if (rows.size() < rows.slots.size()) return;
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

// Whether any of the eight bytes of `word` is below 0x20: less than 0x20 in
// a byte borrows through its high bit, which no byte of 0x20 or more sets
// below, nor one of 0x80 or more keeps set.
bool holdsControlByte(std::uint64_t word) {
    constexpr std::uint64_t Spaces = 0x2020202020202020, HighBits = 0x8080808080808080;
    return ((word - Spaces) & ~word & HighBits) != 0;
}

// The glyphs at the start of `bytes`, at most `room` of them, eight at a
// time while eight are glyphs.
std::size_t glyphRunLength(std::string_view bytes, std::size_t room) {
    std::size_t length = 0;
    for (; length + 8 <= room; length += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + length, sizeof word);
        if (holdsControlByte(word)) break;
    }
    while (length < room && isGlyph(static_cast<std::uint8_t>(bytes[length]))) ++length;
    return length;
}

AnsiLook lookOfColours(const AnsiColours& colours) {
    return lookOf(colours.foreground + (colours.bold ? 8 : 0), colours.background, colours.blinking);
}

// Draws the glyphs at the start of `bytes`, at most `room` of them, from
// `column` of `row` on in `look`; returns how many. Eight glyphs at a time
// are copied and given their looks while eight are glyphs.
std::size_t drawGlyphs(AnsiRow& row, std::size_t column, std::string_view bytes, std::size_t room, AnsiLook look) {
    std::uint64_t four = look * std::uint64_t{0x0001000100010001};
    std::size_t length = 0;
    for (; length + 8 <= room; length += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + length, sizeof word);
        if (holdsControlByte(word)) break;
        std::memcpy(row.glyphs.data() + column + length, &word, sizeof word);
        std::memcpy(row.looks.data() + column + length, &four, sizeof four);
        std::memcpy(row.looks.data() + column + length + 4, &four, sizeof four);
    }
    for (; length < room && isGlyph(static_cast<std::uint8_t>(bytes[length])); ++length) {
        row.glyphs[column + length] = static_cast<std::uint8_t>(bytes[length]);
        row.looks[column + length] = look;
    }
    return length;
}

// Draws the glyphs at the start of `bytes` that go on the cursor's row, up to
// and with the one in column 80; returns how many it took. A row is found
// once for the run, and the run copied whole.
std::size_t drawGlyphRun(AnsiRenderer& renderer, std::string_view bytes) {
    AnsiScreen& screen = renderer.screen;
    std::size_t room = std::min(bytes.size(), static_cast<std::size_t>(ScreenColumns + 1 - screen.column));
    std::size_t length = 0;
    if (screen.row < renderer.lowestChangeableRow) {
        length = glyphRunLength(bytes, room);
        addProblems(screen, static_cast<std::int64_t>(length),
                    "row " + std::to_string(screen.row) + " written after it left the window");
    } else {
        makeRowsDownTo(renderer, screen.row);
        AnsiRow& row = screen.rows[static_cast<std::size_t>(screen.row - renderer.firstHeldRow)];
        auto first = static_cast<std::size_t>(screen.column - 1);
        length = drawGlyphs(row, first, bytes, room, lookOfColours(screen.colours));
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
        colours.foreground = static_cast<std::uint8_t>(pcColourOfAnsi(value - 30));
    } else if (value >= 40 && value <= 47) {
        colours.background = static_cast<std::uint8_t>(pcColourOfAnsi(value - 40));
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
    // Only the first two numbers are kept by position, enough for the row and column of 'H'; later
    // ones still count as colours.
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

void keepWindowAtCursor(AnsiRenderer& renderer) {
    // With windowRows 25 and the cursor on row 30, rows from 5 down can still change. The maximum
    // keeps the limit from falling when the cursor moves up, since rows above it may be gone.
    renderer.lowestChangeableRow = std::max(renderer.lowestChangeableRow, renderer.screen.row - renderer.windowRows);
}

// How many rows played are kept: a bulletin's lines are seldom of more
// kinds at once, and a kind seldom more than two rows.
constexpr std::size_t RowsPlayedKept = 4;

// playLines' state as it goes: the cursor's column and row at hand.
struct LinePlay {
    AnsiRenderer& renderer;
    std::string_view bytes;
    std::size_t at = 0;
    std::size_t column = 0;  // from 0
    AnsiRow* row = nullptr;  // the cursor's, found as its first glyph is drawn
    AnsiLook look = 0;
    bool rowsLeft = false;
    bool atRowStart = true;
    std::size_t rowStart = 0;  // where the bytes of the cursor's row began
};

// Keeps the bytes of the cursor's row as they are played, in place of the
// oldest row kept.
void startKeepingRow(LinePlay& play) {
    AnsiRenderer& renderer = play.renderer;
    if (renderer.rowsPlayed.empty()) renderer.rowsPlayed.resize(RowsPlayedKept);
    PlayedRow& kept = renderer.rowsPlayed[renderer.oldestRowPlayed];
    kept.known = false;
    kept.firstColumn = static_cast<std::uint8_t>(play.column);
    kept.colours = renderer.screen.colours;
    kept.runCount = 0;
    kept.returned = false;
    kept.drawnTo = kept.firstColumn;
    renderer.keepingRowPlayed = true;
    play.rowStart = play.at;
}

PlayedRow& rowKept(LinePlay& play) { return play.renderer.rowsPlayed[play.renderer.oldestRowPlayed]; }

// A row of more runs or of more bytes than a row kept holds, or with a run
// after a carriage return, is not kept: its cells would not all be drawn
// from the column it began at, once each.
void keepRun(LinePlay& play, std::size_t column, std::size_t length) {
    if (!play.renderer.keepingRowPlayed) return;
    PlayedRow& kept = rowKept(play);
    std::size_t at = play.at - play.rowStart;
    if (kept.returned || kept.runCount == kept.runs.size() || at + length > PlayedRow::MostBytes) {
        play.renderer.keepingRowPlayed = false;
        return;
    }
    kept.runs[kept.runCount++] = {static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(column),
                                  static_cast<std::uint8_t>(length)};
    kept.drawnTo = static_cast<std::uint8_t>(column + length);
}

void keepReturn(LinePlay& play) {
    if (play.renderer.keepingRowPlayed) rowKept(play).returned = true;
}

// The cursor leaves its row: the row kept is complete, its bytes with the
// glyphs of its runs marked and the looks it drew, and the next one is kept
// from here.
void leaveRow(LinePlay& play) {
    AnsiRenderer& renderer = play.renderer;
    AnsiScreen& screen = renderer.screen;
    std::size_t byteCount = play.at - play.rowStart;
    if (renderer.keepingRowPlayed && byteCount <= PlayedRow::MostBytes) {
        PlayedRow& kept = rowKept(play);
        kept.byteCount = byteCount;
        play.bytes.copy(kept.bytes.data(), byteCount, play.rowStart);
        std::fill(kept.fixed.begin(), kept.fixed.begin() + static_cast<std::ptrdiff_t>(byteCount), 0xFF);
        for (std::size_t run = 0; run < kept.runCount; ++run)
            std::fill_n(kept.fixed.begin() + kept.runs[run].at, kept.runs[run].length, 0);
        if (play.row != nullptr)
            std::copy(play.row->looks.begin() + kept.firstColumn, play.row->looks.begin() + kept.drawnTo,
                      kept.looks.begin() + kept.firstColumn);
        kept.endColours = screen.colours;
        kept.endColumn = static_cast<std::uint8_t>(play.column);
        kept.known = true;
        renderer.oldestRowPlayed = (renderer.oldestRowPlayed + 1) % RowsPlayedKept;
    }
    renderer.keepingRowPlayed = false;
    ++screen.row;
    play.row = nullptr;
    keepWindowAtCursor(renderer);
    play.rowsLeft = rowsHaveLeft(renderer);
    play.atRowStart = true;
}

std::uint64_t wordAt(const void* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Whether the eight bytes from `at` on are those of `kept` there: the same
// where they must come again, glyphs where the row kept had its glyphs.
bool wordAlike(const PlayedRow& kept, const char* bytes, std::size_t at) {
    constexpr std::uint64_t Spaces = 0x2020202020202020;
    std::uint64_t word = wordAt(bytes + at);
    std::uint64_t fixed = wordAt(kept.fixed.data() + at);
    if (((word ^ wordAt(kept.bytes.data() + at)) & fixed) != 0) return false;
    // The bytes that came again are no glyphs' concern.
    return !holdsControlByte(word | (fixed & Spaces));
}

// Whether `bytes` are those of `kept` but for their glyphs, a word at a
// time, the last word ending where they end.
bool playedAlike(const PlayedRow& kept, const char* bytes) {
    std::size_t count = kept.byteCount;
    if (count < 8) {
        for (std::size_t at = 0; at < count; ++at) {
            bool fixed = kept.fixed[at] != 0;
            if (fixed ? bytes[at] != kept.bytes[at] : !isGlyph(static_cast<std::uint8_t>(bytes[at]))) return false;
        }
        return true;
    }
    for (std::size_t at = 0; at + 8 < count; at += 8)
        if (!wordAlike(kept, bytes, at)) return false;
    return wordAlike(kept, bytes, count - 8);
}

// The glyphs of the runs copied. A run's glyphs go eight at a time where
// the cells past its end are drawn by the runs after it; the last run's
// exactly.
void copyRuns(const PlayedRow& kept, const char* bytes, std::size_t bytesLeft, AnsiRow& row) {
    for (std::size_t run = 0; run < kept.runCount; ++run) {
        const PlayedRun& played = kept.runs[run];
        std::size_t words = (played.length + 7u) / 8 * 8;
        if (played.column + words <= kept.drawnTo && played.at + words <= bytesLeft) {
            for (std::size_t at = 0; at < words; at += 8) {
                std::uint64_t word = wordAt(bytes + played.at + at);
                std::memcpy(row.glyphs.data() + played.column + at, &word, sizeof word);
            }
        } else {
            std::memcpy(row.glyphs.data() + played.column, bytes + played.at, played.length);
        }
    }
}

// The cursor's row played at once when its bytes are those of `kept` but
// for the glyphs: the glyphs copied, the looks those of the row kept. False
// when they are not, and when drawing would stop at its first run (a row
// above the window, or rows that leave as the row is made), which the
// row's ordinary play does.
bool playRowKeptBefore(LinePlay& play, const PlayedRow& kept) {
    AnsiRenderer& renderer = play.renderer;
    AnsiScreen& screen = renderer.screen;
    const char* bytes = play.bytes.data() + play.at;
    if (!playedAlike(kept, bytes)) return false;
    if (kept.runCount > 0) {
        if (screen.row < renderer.lowestChangeableRow) return false;
        makeRowsDownTo(renderer, screen.row);
        if (rowsHaveLeft(renderer)) return false;
        play.row = &screen.rows[static_cast<std::size_t>(screen.row - renderer.firstHeldRow)];
        copyRuns(kept, bytes, play.bytes.size() - play.at, *play.row);
        std::copy(kept.looks.begin() + kept.firstColumn, kept.looks.begin() + kept.drawnTo,
                  play.row->looks.begin() + kept.firstColumn);
        play.row->cellsDrawnOn = std::max(play.row->cellsDrawnOn, kept.drawnTo);
    }
    screen.colours = kept.endColours;
    play.look = lookOfColours(screen.colours);
    play.column = kept.endColumn;
    play.at += kept.byteCount;
    leaveRow(play);
    return true;
}

bool playRowAsBefore(LinePlay& play) {
    const AnsiColours& colours = play.renderer.screen.colours;
    std::size_t left = play.bytes.size() - play.at;
    for (const PlayedRow& kept : play.renderer.rowsPlayed)
        if (kept.known && kept.firstColumn == play.column && kept.colours == colours && kept.byteCount <= left &&
            playRowKeptBefore(play, kept))
            return true;
    return false;
}

// One piece of the cursor's row played: a run of glyphs, colours the
// display knows, a carriage return or a line feed. False for anything
// else, and for a row above the window.
bool playPiece(LinePlay& play) {
    AnsiRenderer& renderer = play.renderer;
    AnsiScreen& screen = renderer.screen;
    auto byte = static_cast<std::uint8_t>(play.bytes[play.at]);
    if (isGlyph(byte)) {
        if (play.row == nullptr) {
            if (screen.row < renderer.lowestChangeableRow) return false;
            makeRowsDownTo(renderer, screen.row);
            // The run is drawn even so, as it would be alone.
            play.rowsLeft = rowsHaveLeft(renderer);
            play.row = &screen.rows[static_cast<std::size_t>(screen.row - renderer.firstHeldRow)];
        }
        std::string_view glyphs = play.bytes.substr(play.at);
        std::size_t length =
            drawGlyphs(*play.row, play.column, glyphs, std::min(glyphs.size(), RowCells - play.column), play.look);
        keepRun(play, play.column, length);
        play.column += length;
        play.at += length;
        play.row->cellsDrawnOn = static_cast<std::uint8_t>(std::max(play.column, std::size_t{play.row->cellsDrawnOn}));
        if (play.column == RowCells) {
            play.column = 0;
            leaveRow(play);
        }
    } else if (byte == 0x1B) {
        std::size_t length = readKnownColours(play.bytes.substr(play.at), screen.colours);
        if (length == 0) return false;
        play.look = lookOfColours(screen.colours);
        play.at += length;
    } else if (byte == '\r') {
        keepReturn(play);
        play.column = 0;
        ++play.at;
    } else if (byte == '\n') {
        ++play.at;
        leaveRow(play);
    } else {
        return false;
    }
    return true;
}

// Glyphs, colours the display knows and line ends, played with the cursor
// kept at hand and each row found once, until a byte that is none of them,
// a row above the window, or rows that leave the window: nearly every line
// of a bulletin is no more. A row whose bytes are those of one played
// before but for its glyphs is played at once. Returns how many bytes it
// took; the rest is played step by step.
std::size_t playLines(AnsiRenderer& renderer, std::string_view bytes) {
    AnsiScreen& screen = renderer.screen;
    if (renderer.sequence.stage != AnsiSequence::Stage::Text) return 0;
    LinePlay play{renderer, bytes};
    play.column = static_cast<std::size_t>(screen.column - 1);
    play.look = lookOfColours(screen.colours);
    while (play.at < bytes.size() && !play.rowsLeft) {
        if (play.atRowStart) {
            play.atRowStart = false;
            if (playRowAsBefore(play)) continue;
            startKeepingRow(play);
        }
        if (!playPiece(play)) break;
    }
    // A row not played to where the cursor leaves it is not kept.
    renderer.keepingRowPlayed = false;
    screen.column = static_cast<int>(play.column) + 1;
    return play.at;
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

void endSequenceAtEndOfInput(AnsiRenderer& renderer) {
    if (renderer.sequence.stage == AnsiSequence::Stage::Escape) addProblem(renderer.screen, "lone ESC");
    if (renderer.sequence.stage == AnsiSequence::Stage::Parameters) addProblem(renderer.screen, "unfinished sequence");
    renderer.sequence.stage = AnsiSequence::Stage::Text;
}

}  // namespace

void AnsiRows::growTo(std::size_t rows) {
    if (rows <= slots.size()) return;
    std::vector<AnsiRow> grown(rows);
    for (std::size_t at = 0; at < count; ++at) grown[at] = (*this)[at];
    slots.swap(grown);
    first = 0;
}

void AnsiRows::push_back(const AnsiRow& row) {
    if (count == slots.size()) growTo(std::max<std::size_t>(16, slots.size() * 2));
    slots[slotOf(count)] = row;
    ++count;
}

std::string_view feedAnsi(AnsiRenderer& renderer, std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size() && !rowsHaveLeft(renderer)) {
        std::int64_t row = renderer.screen.row;
        std::size_t played = playLines(renderer, bytes.substr(at));
        at += played != 0 ? played : playStep(renderer, bytes.substr(at));
        // The window follows the cursor's row, and nothing else.
        if (renderer.screen.row != row) keepWindowAtCursor(renderer);
    }
    return bytes.substr(at);
}

void finishAnsi(AnsiRenderer& renderer) {
    endSequenceAtEndOfInput(renderer);
    // Moving the limit past the last held row makes them all leave. Rows the cursor only passed
    // below the last drawn one are not held, so they do not appear.
    renderer.lowestChangeableRow = std::max(renderer.lowestChangeableRow, heldRowsEnd(renderer));
}

const AnsiRow* takeFinishedRow(AnsiRenderer& renderer) {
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

bool takeFinishedRow(AnsiRenderer& renderer, AnsiRow& row) {
    const AnsiRow* left = takeFinishedRow(renderer);
    if (left != nullptr) row = *left;
    return left != nullptr;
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
