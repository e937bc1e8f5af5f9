// The plain-text companion of a bulletin, for callers without ANSI and for
// screen readers: the bulletin as an 80-column screen shows it, row by row,
// in 7-bit ASCII.
#pragma once

#include <cstdint>
#include <string>

#include "text/ansi_screen.h"

namespace text {

// Made a row at a time as rows leave a renderer's window: every row down to
// the last that shows anything, each in ASCII look-alikes of its glyphs,
// without trailing blanks, ended by CR LF. A row that shows nothing waits
// until a later one does, so that none ends the text.
struct PlainTextRows {
    std::int64_t blankRowsWaiting = 0;
};
void appendPlainRow(std::string& out, PlainTextRows& rows, const AnsiRow& row);

}  // namespace text
