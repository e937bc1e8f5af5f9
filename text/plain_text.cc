#include "text/plain_text.h"

#include <array>
#include <cstdint>
#include <cstring>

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

// Whether any of the eight bytes of `word` is not its own look-alike: below
// 0x20, or 0x7F and above. Less than 0x20 borrows through a byte's high
// bit, which no byte of 0x20 or more sets below; a byte's low seven bits
// carry into it only when they are all set.
bool holdsOtherThanAscii(std::uint64_t word) {
    constexpr std::uint64_t Spaces = 0x2020202020202020, Ones = 0x0101010101010101;
    constexpr std::uint64_t LowBits = 0x7F7F7F7F7F7F7F7F, HighBits = 0x8080808080808080;
    std::uint64_t belowSpace = (word - Spaces) & ~word;
    std::uint64_t fromDelete = ((word & LowBits) + Ones) | word;
    return ((belowSpace | fromDelete) & HighBits) != 0;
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
    // Printable ASCII is its own look-alike: the row is copied whole, and
    // only the eight bytes of a word that holds another byte are looked up.
    const std::array<char, 256>& lookAlike = lookAlikes();
    std::array<char, ScreenColumns + 2> line;
    static_assert(ScreenColumns % 8 == 0);
    std::memcpy(line.data(), row.glyphs.data(), ScreenColumns);
    for (std::size_t word = 0; word < ScreenColumns; word += 8) {
        std::uint64_t bytes;
        std::memcpy(&bytes, line.data() + word, sizeof bytes);
        if (!holdsOtherThanAscii(bytes)) continue;
        for (std::size_t column = word; column < word + 8; ++column)
            line[column] = lookAlike[static_cast<std::uint8_t>(line[column])];
    }
    std::size_t end = row.cellsDrawnOn;
    while (end > 0 && line[end - 1] == ' ') --end;
    line[end] = '\r';
    line[end + 1] = '\n';
    out.append(line.data(), end + 2);
}

}  // namespace text
