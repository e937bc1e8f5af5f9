// A whole bulletin's screen for the tests to read: played through the same
// renderer and window as bulletin-view and the companions play it, every
// row kept as it leaves, and read back cell by cell or made into the
// companions' texts row by row, as the programs make them.
#pragma once

#include <string>
#include <string_view>

#include "text/ansi_screen.h"

namespace screentest {

// How far above the cursor a row may still change: as the programs play
// bulletins, or with every row held to the end, the reference that a play
// through the window must match.
enum class Window { Programs, WholeInput };

// Its rows are every row of the page, in order; the rest is as the input
// left it.
text::AnsiScreen playedScreen(std::string_view bytes, Window window = Window::Programs);

// The CP437 bytes of a row (1-based), trailing blanks removed.
std::string rowText(const text::AnsiScreen& screen, int row);
// Columns are 1-based; an empty string when the range is outside the screen.
std::string cellsText(const text::AnsiScreen& screen, int row, int firstColumn, int lastColumn);
// -1 for a row outside the screen.
int cellColour(const text::AnsiScreen& screen, int row, int column);

// Every row as bulletin-view shows it without colours.
std::string terminalTextOf(const text::AnsiScreen& screen);
std::string plainTextOf(const text::AnsiScreen& screen);
std::string htmlPageOf(const text::AnsiScreen& screen, std::string_view title);

// The UTF-8 text of CP437 bytes, each byte taken as its glyph.
std::string cp437ToUtf8(std::string_view bytes);

}  // namespace screentest
