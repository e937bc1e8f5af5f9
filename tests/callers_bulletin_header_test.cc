// The header of callers' bulletin: its frame, its line limit, the logo and
// the titles in their places.
#include <gtest/gtest.h>

#include "tests/callers_fixture.h"
#include "tests/played_screen.h"

namespace {

using callerstest::Esc;
using callerstest::Separator;
using testsupport::TempDir;

// Checks the raw bytes of the header in a finished bulletin: how it opens, the title block it
// closes with, and the physical lines between. One caller is enough, because the header is cut off
// before the caller lines.
TEST(Header, KeepsItsFrameAndItsLineLimit) {
    TempDir dir;
    callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(1));
    callerstest::runCallers(dir, {"1"});
    std::string header = callerstest::splitBulletin(testsupport::readFile(dir.file("Vovazer.Ans"))).header;
    ASSERT_FALSE(header.empty());

    // These 15 bytes set a black background, clear the screen and move ten columns to the right,
    // so the logo starts in column 11.
    EXPECT_EQ(header.substr(0, 15), "\x05" + Esc + "[40m" + Esc + "[2J" + Esc + "[10C");
    // Between the saved and the restored cursor stands a line break that the display does not
    // show: the file gets a new physical line while the drawing goes on where it was. The first
    // break falls inside a title, in the middle of row 6.
    const std::string titles =
        Esc + "[5;1H" + Esc + "[0;1;30m" + Separator + " N Lo" + Esc + "[0mG" + Esc + "[0;1miN " + Esc + "[0;1;30mSP" +
        Esc + "[0me" + Esc + "[0;1me" + "D " + Esc + "[0;1;30mA" + Esc + "[0mLi" + Esc + "[0;1mAS" + Esc + "[11C" +
        Esc + "[0;1;30mLo" + Esc + "[0mCaT" + Esc + "[0;1miON" + Esc + "[0;1;30m/C" + Esc + "[s" + "\r\n" + Esc + "[u" +
        Esc + "[0mi" + Esc + "[0;1mTY" + Esc + "[10C" + Esc + "[0;1;30mRe" + Esc + "[0mMaR" + Esc + "[0;1mKS" + Esc +
        "[5C" + Esc + "[0;1;30mU" + Esc + "[0mP" + Esc + "[7C" + Esc + "[0;1;30mD" + Esc + "[0mo" + Esc + "[0;1m" +
        "WN" + Esc + "[7;1H" + Esc + "[0;1;30m" + Separator + Esc + "[s\r\n" + Esc + "[u";
    // Sizes are unsigned, so without this check a header shorter than the titles would make the
    // subtraction below wrap to a huge offset.
    ASSERT_GE(header.size(), titles.size());
    EXPECT_EQ(header.substr(header.size() - titles.size()), titles);
    // The titles' first physical line starts a line of its own, after a split.
    EXPECT_EQ(header.substr(header.size() - titles.size() - 8, 8), Esc + "[s\r\n" + Esc + "[u");

    // Walks the physical lines. The 254 bytes allowed do not include the line break, and each line
    // after the first must begin by restoring the cursor, or its text would land at the left edge
    // one row down.
    std::size_t start = 0;
    int line = 0;
    while (true) {
        std::size_t end = header.find("\r\n", start);
        std::string physical = header.substr(start, end == std::string::npos ? std::string::npos : end - start);
        EXPECT_LE(physical.size(), 254u) << "physical line " << line;
        if (line > 0) {
            EXPECT_EQ(physical.substr(0, 3), Esc + "[u") << "physical line " << line;
        }
        // Leaves only after the checks above, so the last piece, which has no line break behind
        // it, is measured too.
        if (end == std::string::npos) break;
        start = end + 2;
        ++line;
    }
    // Rows 2 to 4 of the logo are each placed by absolute position and then moved ten columns, so
    // a split in one row cannot shift the next.
    for (const char* rowStart : {"[2;1H", "[3;1H", "[4;1H"})
        EXPECT_NE(header.find(Esc + rowStart + Esc + "[10C"), std::string::npos) << rowStart;
}

TEST(Header, ShowsTheLogoAndTheTitlesInTheirPlaces) {
    TempDir dir;
    callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(1));
    callerstest::runCallers(dir, {"1"});
    std::string header = callerstest::splitBulletin(testsupport::readFile(dir.file("Vovazer.Ans"))).header;
    // The X marks where the header leaves the cursor. The last check finds it in row 8, column 1,
    // where the first caller line has to begin.
    text::AnsiScreen screen = screentest::playedScreen(header + "X");
    EXPECT_TRUE(screen.problems.empty());
    auto utf8Row = [&](int row) { return screentest::cp437ToUtf8(screentest::rowText(screen, row)); };
    const std::string blanks(10, ' ');
    EXPECT_EQ(utf8Row(1), blanks + "┌┐   ┌───┐ ┌──┐ ┌───┐  ┌──┐ ┌───┐ ┌┐   ┌┐   ┌──┐ ┌───┐ ┌──┐");
    EXPECT_EQ(utf8Row(2), blanks + "││   │┌─┐│ │ ─┤ └┐ ┌┘  │┌─┘ │┌─┐│ ││   ││   │ ─┤ │ ─ │ │ ─┤");
    EXPECT_EQ(utf8Row(3), blanks + "│└─┐ │├─┤│ ├─ │  │ │   │└─┐ │├─┤│ │└─┐ │└─┐ │ ─┤ │ ┌┬┤ ├─ │");
    EXPECT_EQ(utf8Row(4), blanks + "└──┘ └┘ └┘ └──┘  └─┘   └──┘ └┘ └┘ └──┘ └──┘ └──┘ └─┘└┘ └──┘");
    // The cells on both sides of the logo must not be written at all, not even with blanks. Rows
    // and columns count from 1 in the helpers but from 0 in screen.rows, hence index 9 for column
    // 10.
    for (int row = 1; row <= 4; ++row) {
        EXPECT_FALSE(screen.rows[row - 1][9].written) << "row " << row << " column 10";
        EXPECT_FALSE(screen.rows[row - 1][69].written) << "row " << row << " column 70";
    }
    // Tops bright white, bottoms light grey, strokes shaded from the left.
    EXPECT_EQ(screentest::cellColour(screen, 1, 11), 15);
    EXPECT_EQ(screentest::cellColour(screen, 4, 11), 7);
    EXPECT_EQ(screentest::cellColour(screen, 2, 11), 8);
    EXPECT_EQ(screentest::cellColour(screen, 3, 12), 14);
    EXPECT_EQ(screentest::cellColour(screen, 2, 20), 15);

    EXPECT_EQ(screentest::rowText(screen, 5), Separator);
    EXPECT_EQ(screentest::rowText(screen, 7), Separator);
    const std::pair<int, const char*> titles[] = {{2, "N"},      {4, "LoGiN"},          {10, "SPeeD"},
                                                  {16, "ALiAS"}, {32, "LoCaTiON/CiTY"}, {55, "ReMaRKS"},
                                                  {67, "UP"},    {76, "DoWN"}};
    std::string row6 = screentest::rowText(screen, 6);
    // Reports a misplaced title by name; the comparison of the whole row after it also covers the
    // gaps between the titles.
    for (const auto& [column, title] : titles)
        EXPECT_EQ(row6.substr(column - 1, std::string(title).size()), title) << title;
    EXPECT_EQ(row6, " N LoGiN SPeeD ALiAS           LoCaTiON/CiTY          ReMaRKS     UP       DoWN");
    // One title goes through three shades: dark grey for "Lo", light grey for "G" and bright white
    // for "iN".
    EXPECT_EQ(screentest::cellColour(screen, 6, 4), 8);   // L
    EXPECT_EQ(screentest::cellColour(screen, 6, 6), 7);   // G
    EXPECT_EQ(screentest::cellColour(screen, 6, 8), 15);  // N
    EXPECT_EQ(screentest::cellsText(screen, 8, 1, 1), "X");
}

}  // namespace
