// The web page of a bulletin, for the board's web site: one self-contained
// HTML5 file (UTF-8, no script, nothing loaded from elsewhere) that shows
// the 80-column screen as the ANSI bulletin draws it, cell for cell, made
// from the same screen as the plain-text companion.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/ansi_screen.h"

namespace text {

// Made a row at a time as rows leave a renderer's window: the page's start,
// its rows down to the last that shows anything, each one line of text in
// a <pre> (a row that shows nothing waits until a later one does), and its
// end. Each cell shows its glyph (CP437 as Unicode), its foreground and
// background in the 16 VGA colours, bold as the bright colour, blinking
// cells blinking (steady for a reader who asks for reduced motion); the
// block glyphs (0xDB to 0xDF) are painted as backgrounds, so that they meet
// the next row's and the next cell's without a seam at any scale, and kept
// in the text unpainted.
// `title` is ASCII.
struct PageRows {
    std::int64_t blankRowsWaiting = 0;
    std::vector<char> rowBytes;  // where a row is made before it joins the page
};
std::string htmlPageStart(std::string_view title);
void appendPageRow(std::string& out, PageRows& rows, const AnsiRow& row);
std::string htmlPageEnd();

}  // namespace text
