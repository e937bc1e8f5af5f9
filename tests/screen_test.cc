/*
 * Checks the plain screen model by writing bytes to a blank screen and comparing its log text and
 * cursor. The cursor counts columns 1 to 80 and rows 1 to 25; rows that scroll off stay in the
 * log, and trailing blanks and empty last rows are left out.
 */
#include "text/screen.h"

#include <gtest/gtest.h>

namespace {

using text::Screen;

void write(Screen& screen, std::string_view bytes) {
    for (char c : bytes) text::writeByte(screen, static_cast<std::uint8_t>(c));
}

TEST(Screen, ControlBytesMoveTheCursorAndTheBellShowsNothing) {
    Screen screen = text::blankScreen();
    write(screen, "abc\x08\x08X\x07");
    // Two backspaces take the cursor from column 4 to 2 without erasing, X replaces b, and the
    // bell moves nothing, so the cursor ends on column 3.
    EXPECT_EQ(text::screenLog(screen), "aXc\n");
    EXPECT_EQ(screen.column, 3);
    write(screen, "\x08\x08\x08\x08\x08Y");  // not past column 1
    EXPECT_EQ(text::screenLog(screen), "YXc\n");
    write(screen, "\rZ\nW");
    // The carriage return lets Z replace Y; the line feed keeps column 2, so W has one blank
    // before it.
    EXPECT_EQ(text::screenLog(screen), "ZXc\n W\n");
}

TEST(Screen, WrapsAfterColumnEightyAndScrollsAtTheBottom) {
    Screen screen = text::blankScreen();
    write(screen, std::string(80, '-'));
    // The wrap happens with the 80th byte itself, not when an 81st arrives.
    EXPECT_EQ(screen.column, 1);
    EXPECT_EQ(screen.row, 2);
    for (int row = 2; row <= 25; ++row) write(screen, "row " + std::to_string(row) + "\r\n");
    // Row 25 ended with a line feed: the screen scrolled once.
    ASSERT_EQ(screen.scrolledOff.size(), 1u);
    std::string log = text::screenLog(screen);
    EXPECT_EQ(log.substr(0, 81), std::string(80, '-') + "\n");
    EXPECT_NE(log.find("row 2\nrow 3\n"), std::string::npos);
    EXPECT_EQ(log.substr(log.size() - 7), "row 25\n");
    EXPECT_EQ(screen.row, 25);
    EXPECT_EQ(screen.column, 1);
}

TEST(Screen, PositionsOutsideTheScreenAreIgnored) {
    Screen screen = text::blankScreen();
    text::moveCursor(screen, 19, 8);
    // The pairs are column, then row.
    const int outside[][2] = {{0, 1}, {81, 1}, {1, 0}, {1, 26}, {-5, -5}};
    for (const auto& position : outside) text::moveCursor(screen, position[0], position[1]);
    EXPECT_EQ(screen.column, 19);
    EXPECT_EQ(screen.row, 8);
    write(screen, "[3]");
    EXPECT_EQ(text::screenLog(screen), "\n\n\n\n\n\n\n                  [3]\n");
}

TEST(Screen, LogShowsCp437AsUtf8WithoutTrailingBlanks) {
    Screen screen = text::blankScreen();
    EXPECT_EQ(text::screenLog(screen), "");
    // Written as a byte, 0x1B shows its glyph and starts no escape sequence.
    write(screen, "[\xFE] v0.15\xE1 \xFA \x1b   \r\n\r\n");
    EXPECT_EQ(text::screenLog(screen), "[\u25A0] v0.15\u00DF \u00B7 \u2190\n");
    text::clearScreen(screen);
    EXPECT_EQ(text::screenLog(screen), "");
    EXPECT_EQ(screen.row, 1);
}

}  // namespace
