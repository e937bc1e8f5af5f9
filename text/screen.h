// The console as the programs see it: an 80 x 25 text screen of CP437 cells.
// The screen is kept in memory whatever the console form, so that a run that
// is not watched can still leave a faithful record of what it showed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace text {

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;

// The bytes a PC screen acts on instead of showing them.
constexpr std::uint8_t Bell = 7;
constexpr std::uint8_t Backspace = 8;
constexpr std::uint8_t LineFeed = 10;
constexpr std::uint8_t CarriageReturn = 13;

using ScreenRow = std::array<std::uint8_t, ScreenColumns>;

struct Screen {
    std::array<ScreenRow, ScreenRows> cells{};
    int column = 1;  // 1-based
    int row = 1;     // 1-based
    int colour = 7;  // PC palette, foreground only
    std::vector<ScreenRow> scrolledOff;
};

// What one written byte did, so that a terminal can follow the model.
enum class ByteEffect { Shown, ShownAndWrapped, Bell, Moved };

Screen blankScreen();
void clearScreen(Screen& screen);
// A position outside the screen is ignored.
void moveCursor(Screen& screen, int column, int row);
ByteEffect writeByte(Screen& screen, std::uint8_t byte);

// The log form: rows scrolled off the top, then rows 1 to the last row that
// holds a non-blank cell, each as UTF-8 without trailing blanks, LF-ended.
std::string screenLog(const Screen& screen);

}  // namespace text
