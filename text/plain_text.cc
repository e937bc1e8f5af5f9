#include "text/plain_text.h"

#include <array>

#include "text/cp437.h"

namespace text {
namespace {

// The look-alike of every byte, taken once: a row is eighty look-ups.
const std::array<char, 256>& lookAlikes() {
    static const std::array<char, 256> table = [] {
        std::array<char, 256> all{};
        for (std::size_t byte = 0; byte < all.size(); ++byte)
            all[byte] = cp437LookAlike(static_cast<std::uint8_t>(byte));
        return all;
    }();
    return table;
}

// A row shows something when a glyph other than a blank was drawn on it.
bool showsAnything(const AnsiRow& row) {
    for (std::size_t column = 0; column < row.cellsDrawnOn; ++column)
        if (row.glyphs[column] != ' ' && (row.looks[column] & LookWritten) != 0) return true;
    return false;
}

}  // namespace

void appendPlainRow(std::string& out, PlainTextRows& rows, const AnsiRow& row) {
    if (!showsAnything(row)) {
        ++rows.blankRowsWaiting;
        return;
    }
    for (; rows.blankRowsWaiting > 0; --rows.blankRowsWaiting) out += "\r\n";
    const std::array<char, 256>& lookAlike = lookAlikes();
    std::array<char, ScreenColumns + 2> line;
    std::size_t end = row.cellsDrawnOn;
    for (std::size_t column = 0; column < end; ++column) line[column] = lookAlike[row.glyphs[column]];
    while (end > 0 && line[end - 1] == ' ') --end;
    line[end] = '\r';
    line[end + 1] = '\n';
    out.append(line.data(), end + 2);
}

}  // namespace text
