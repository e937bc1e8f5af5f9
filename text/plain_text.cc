/*
 * Turns screen rows into plain text lines ending in CR LF, holding back blank rows until a later
 * row shows something, so trailing ones are not written.
 */
#include "text/plain_text.h"

#include "text/cp437.h"

namespace text {
namespace {

bool rowShowsAnything(const AnsiRow& row) {
    for (const AnsiCell& cell : row)
        if (cell.written && cell.glyph != ' ') return true;
    return false;
}

}  // namespace

void appendPlainRow(std::string& out, PlainTextRows& rows, const AnsiRow& row) {
    if (!rowShowsAnything(row)) {
        ++rows.blankRowsWaiting;
        return;
    }
    for (; rows.blankRowsWaiting > 0; --rows.blankRowsWaiting) out += "\r\n";
    // Marks where this row begins, so that trimming its trailing blanks never reaches earlier
    // text.
    std::size_t lineStart = out.size();
    for (const AnsiCell& cell : row) out += cp437LookAlike(cell.glyph);
    while (out.size() > lineStart && out.back() == ' ') out.pop_back();
    out += "\r\n";
}

}  // namespace text
