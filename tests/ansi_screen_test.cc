// The 80-column display fed in blocks, as bulletin-view feeds it: however an
// input is cut, it shows what the whole input shows, rows that leave the
// window included; past the window, rows no longer change and a clear
// starts below them.
#include "text/ansi_screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/callers_fixture.h"
#include "tests/played_screen.h"
#include "text/cp437.h"

namespace {

using namespace std::string_literals;
using text::AnsiRow;
using text::WindowRows;

// Every row of a page in order, and the problems met on the way.
struct Played {
    std::vector<AnsiRow> rows;
    std::vector<std::string> problems;
    // May be larger than the list of problems, which keeps only a limited number, so both are
    // compared.
    std::int64_t problemCount = 0;
    bool operator==(const Played&) const = default;
};

std::string rowsText(const std::vector<AnsiRow>& rows) {
    std::string text;
    for (const AnsiRow& row : rows) text += text::rowAsTerminalText(row, false);
    return text;
}

// GoogleTest finds this by its name and prints with it when a comparison fails. The text is cut at
// 2000 bytes, as some pages run to thousands of rows.
void PrintTo(const Played& played, std::ostream* out) {
    std::string text = rowsText(played.rows);
    *out << played.rows.size() << " rows, " << played.problemCount << " problems\n"
         << text.substr(0, 2000) << (text.size() > 2000 ? "...\n" : "");
    for (const std::string& problem : played.problems)
        *out << "problem: " << text::withControlBytesEscaped(problem) << "\n";
}

// The reference the block-wise runs are held against: the window takes in the whole input, so
// every row is still on the screen at the end.
Played playedWhole(std::string_view bytes) {
    text::AnsiScreen screen = screentest::playedScreen(bytes, screentest::Window::WholeInput);
    return {{screen.rows.begin(), screen.rows.end()}, screen.problems, screen.problemCount};
}

void takeFinishedRows(text::AnsiRenderer& renderer, Played& played) {
    AnsiRow row;
    while (text::takeFinishedRow(renderer, row)) played.rows.push_back(row);
}

// The bytes fed block by block, each block ending at one of `cuts` (in
// order) or at the end.
Played playedInBlocks(std::string_view bytes, const std::vector<std::size_t>& cuts) {
    text::AnsiRenderer renderer;
    Played played;
    std::size_t start = 0;
    std::vector<std::size_t> ends = cuts;
    ends.push_back(bytes.size());
    for (std::size_t end : ends) {
        for (std::string_view rest = bytes.substr(start, end - start); !rest.empty();) {
            rest = text::feedAnsi(renderer, rest);
            takeFinishedRows(renderer, played);
        }
        start = end;
    }
    text::finishAnsi(renderer);
    takeFinishedRows(renderer, played);
    played.problems = renderer.screen.problems;
    played.problemCount = renderer.screen.problemCount;
    return played;
}

// Cuts inside the input only: blocks of 7 in 20 bytes give 7 and 14, and a block as large as the
// input gives none. The block size must not be 0, or the loop would not end.
std::vector<std::size_t> blocksOf(std::size_t blockSize, std::size_t size) {
    std::vector<std::size_t> cuts;
    for (std::size_t cut = blockSize; cut < size; cut += blockSize) cuts.push_back(cut);
    return cuts;
}

std::string repeated(std::string_view text, int times) {
    std::string all;
    for (int time = 0; time < times; ++time) all += text;
    return all;
}

std::string numberedLines(int count) {
    std::string lines;
    for (int number = 1; number <= count; ++number)
        lines += "\x1b[1;3" + std::to_string(number % 8) + "mline " + std::to_string(number) + "\r\n";
    return lines;
}

std::string lineFeeds(std::int64_t count) { return std::string(static_cast<std::size_t>(count), '\n'); }

// Made by running the program itself on a small board, so the display is tried on what callers
// really writes.
std::string bulletinOfCallers() {
    testsupport::TempDir dir;
    callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(12));
    callerstest::runCallers(dir, {"12"});
    return testsupport::readFile(dir.file("Vovazer.Ans"));
}

std::string topListOfUploaders() {
    testsupport::TempDir dir;
    callerstest::Board board = callerstest::boardOfRemoteCallers(1);
    for (int number = 1; number <= 12; ++number)
        board.users.push_back({"User " + std::to_string(number), "Town", number * 100000, number});
    callerstest::writeBoard(dir, board);
    testsupport::runIn(dir.path, "zirmal", {"12"});
    return testsupport::readFile(dir.file("ZIRMAL.ANS"));
}

// Lines with the same colours and line ends but other glyphs, which the
// renderer plays at once after the first, among lines that part from them
// by a byte: a longer or shorter run, other colours at the start, a colour
// of another digit, a bell or an unknown sequence in a run, a carriage
// return in the middle, another column to begin at, and runs that wrap.
std::string linesAlikeButForTheirGlyphs() {
    auto line = [](std::string_view name, std::string_view city) {
        return " \x1b[37;47m\xb1\x1b[34m" + std::string(name) + "\x1b[0;30;47m. \x1b[31m" + std::string(city) +
               "\x1b[37;40m\xdb\x1b[1;30m\xdb\r\n";
    };
    std::string lines;
    for (int number = 10; number < 40; ++number) lines += line("Name" + std::to_string(number), "Town");
    lines += line("Name100", "Town");                    // a longer run
    lines += line("Nam", "Town");                        // a shorter one
    lines += "\x1b[44m" + line("Name41", "Town");        // other colours at the start
    lines += line("Name42", "Town").replace(7, 1, "5");  // 47 made 57, a colour of another digit
    lines += line("Na\x07"
                  "e43",
                  "Town");                                 // a bell in a run
    lines += line("Name44", "To\x1b[9mwn");                // an unknown sequence
    lines += line("Name45", "Town\rX");                    // a carriage return in the middle
    lines += line("Name46", "Town").substr(0, 40) + "\n";  // a line feed alone: the next line begins further on
    lines += line("Name47", "Town") + line("Name48", "Town");
    // Rows that begin further on and go back to column 1.
    lines += repeated("\x1b[0mabc\n\x1b[1;31mdef\rgh\r\n", 2);
    lines += repeated("\r\x1b[0mabc\n\x1b[1;31mdef\rgh\n", 2) + "\r\n";
    // A row drawn on far, then drawn on again from its start by a line alike.
    lines += "\x1b[s" + std::string(60, '=') +
             "\x1b[0m\r\nshort\x1b[1;33mline\x1b[0m\r\n\x1b[ushort\x1b[1;33mline\x1b[0m\r\n";
    lines += line("Name49", std::string(68, 't')) + line("Name50", std::string(68, 'u'));  // 80 columns: a wrap
    lines += line("Name51", std::string(72, 't')) + line("Name52", std::string(72, 'u'));  // past the wrap
    // A row alike from where it begins but for a glyph that is missing, the
    // last of all: no row is made for it.
    lines += "\x1b[0m\r\nX\x1b[0m\r\n\x1b[0m\r\n";
    return lines;
}

struct WholeCase {
    const char* title;
    std::string bytes;
};

// Inputs that never write above the window: fed in any blocks, they show
// exactly what they show played whole, every row held to the end.
std::vector<WholeCase> inputsThatFitTheWindow() {
    return {
        {"a bulletin of callers", bulletinOfCallers()},
        {"a top list", topListOfUploaders()},
        {"lines alike but for their glyphs, and lines that part from them", linesAlikeButForTheirGlyphs()},
        {"lines alike far past the window", repeated(linesAlikeButForTheirGlyphs(), 300)},
        {"a row alike from where it begins but for its glyphs, after a lone ESC and a wrap",
         "\x1b[\xb4"
         "7m\xb2" +
             std::string(76, '\xdc') +
             "\x1b"
             "40m\xdb\r\n\x1b[m\r\n"},
        {"colours, moves, save and restore, and a wrap",
         "\x1b[2J\x1b[1;36m\xda\xc4\xbf\x1b[0m\r\n\x1b[3;5HB\x81rger\x1b[s\r\n\x1b[u \xe1\x1b[44;31m" +
             std::string(81, '=') + "\x1b[75C!\r\n"},
        {"a lone ESC before text and at the end", "A\x1b"
                                                  "B\x1b\x1b[31mC\x1b"},
        {"an unfinished sequence at the end", "A\x1b[1;3"},
        {"more problems than are kept", repeated("\x1b[1B", 150) + "\x1b[2;3;99;31mX" + repeated("\x1b[J", 3)},
        {"more unknown colours than are kept", "\x1b[" + repeated("2;", 150) + "31mX"},
        {"parameters longer than a problem quotes",
         "\x1b[" + std::string(1000, ';') + "1;33mY\x1b[" + std::string(200, '7') + "X"},
        {"numbers past the display, and control bytes", "\x1b[99999;99999H*\x1b[0;0HA\x07\x08\x00\xff\r\n"s},
        {"a clear with and without 2", "A\r\nB\x1b[JC\r\n\x1b[2JD"},
        {"rows written in order far past the window", numberedLines(static_cast<int>(WindowRows) + 500)},
        {"a glyph far below the window", "A" + lineFeeds(3 * WindowRows) + "B"},
        {"the top row rewritten from the window's last row", "A" + lineFeeds(WindowRows) + "B\x1b[1;1HC"},
    };
}

TEST(AnsiRenderer, FedInAnyBlocksShowsWhatTheWholeInputShows) {
    for (const WholeCase& c : inputsThatFitTheWindow()) {
        SCOPED_TRACE(c.title);
        // Without bytes no block would be fed, and the comparison would show nothing.
        ASSERT_FALSE(c.bytes.empty());
        Played whole = playedWhole(c.bytes);
        // One block, then single bytes, which cut every sequence at every place, then blocks of 7
        // and of 65536. An input no longer than 65536 gets no cut from the last, the same as the
        // first.
        std::vector<std::vector<std::size_t>> splits = {
            {}, blocksOf(1, c.bytes.size()), blocksOf(7, c.bytes.size()), blocksOf(65536, c.bytes.size())};
        // A bulletin-sized input is cut in two at every byte.
        if (c.bytes.size() <= 8192)
            for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) splits.push_back({cut});
        for (const std::vector<std::size_t>& cuts : splits) {
            ASSERT_EQ(playedInBlocks(c.bytes, cuts), whole)
                << cuts.size() + 1 << " blocks, the first ending at " << (cuts.empty() ? c.bytes.size() : cuts[0]);
        }
    }
}

// Here playing the input whole is no reference, since its window never loses a row; the expected
// rows are written out instead.
struct WindowCase {
    const char* title;
    std::string bytes;
    std::string shown;  // the rows as plain text
    std::int64_t problemCount;
};

// Row 1 leaves the window when the cursor reaches row WindowRows + 2.
TEST(AnsiRenderer, RowsPastTheWindowNoLongerChange) {
    const std::string blankRows = lineFeeds(WindowRows);
    const std::vector<WindowCase> cases = {
        {"a write above the window is lost", "A\r" + lineFeeds(WindowRows + 1) + "B\x1b[1;1HC",
         "A\n" + blankRows + "B\n", 1},
        {"a clear starts below the rows that left", "A\r" + lineFeeds(WindowRows + 1) + "B\x1b[2JC", "A\nC\n", 0},
        {"a clear drops the blank rows not yet shown", "A" + lineFeeds(3 * WindowRows) + "\x1b[2JB", "A\nB\n", 0},
        {"lines alike, one far below the window and one above it",
         "\x1b[1;32mseen\x1b[0m\r\n" + lineFeeds(3 * WindowRows) + "\x1b[1;32mhere\x1b[0m\r\n" + lineFeeds(WindowRows) +
             "\x1b[1;1H\x1b[1;32mlost\x1b[0m\r\n",
         "seen\n" + lineFeeds(3 * WindowRows) + "here\n", 4},
        {"a saved cursor far below makes every row leave",
         "A\r" + lineFeeds(WindowRows + 1) + "\x1b[s\x1b[2JB\x1b[uC\x1b[1;1HD", "A\nB\n" + blankRows + "C\n", 1},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.title);
        for (std::size_t blockSize : {c.bytes.size(), std::size_t{1}}) {
            Played played = playedInBlocks(c.bytes, blocksOf(blockSize, c.bytes.size()));
            EXPECT_EQ(rowsText(played.rows), c.shown) << "blocks of " << blockSize;
            EXPECT_EQ(played.problemCount, c.problemCount) << "blocks of " << blockSize;
        }
    }
}

}  // namespace
