#include "callers/bulletin_header.h"

#include <array>

#include "text/colours.h"

namespace callers {
namespace {

constexpr std::string_view LeadIn = "\x05\x1b[40m\x1b[2J\x1b[10C";

// The logo, columns 11 to 69 of rows 1 to 4, in CP437 box-drawing cells:
// LAST and CALLERS in outlined capitals, two blank columns between the words.
//   ┌┐   ┌───┐ ┌──┐ ┌───┐  ┌──┐ ┌───┐ ┌┐   ┌┐   ┌──┐ ┌───┐ ┌──┐
//   ││   │┌─┐│ │ ─┤ └┐ ┌┘  │┌─┘ │┌─┐│ ││   ││   │ ─┤ │ ─ │ │ ─┤
//   │└─┐ │├─┤│ ├─ │  │ │   │└─┐ │├─┤│ │└─┐ │└─┐ │ ─┤ │ ┌┬┤ ├─ │
//   └──┘ └┘ └┘ └──┘  └─┘   └──┘ └┘ └┘ └──┘ └──┘ └──┘ └─┘└┘ └──┘
struct LogoLetter {
    std::array<std::string_view, 4> rows;  // one CP437 byte per cell, all of one width
};

constexpr LogoLetter LetterA = {
    {"\xDA\xC4\xC4\xC4\xBF", "\xB3\xDA\xC4\xBF\xB3", "\xB3\xC3\xC4\xB4\xB3", "\xC0\xD9 \xC0\xD9"}};
constexpr LogoLetter LetterC = {{"\xDA\xC4\xC4\xBF", "\xB3\xDA\xC4\xD9", "\xB3\xC0\xC4\xBF", "\xC0\xC4\xC4\xD9"}};
constexpr LogoLetter LetterE = {{"\xDA\xC4\xC4\xBF", "\xB3 \xC4\xB4", "\xB3 \xC4\xB4", "\xC0\xC4\xC4\xD9"}};
constexpr LogoLetter LetterL = {{"\xDA\xBF  ", "\xB3\xB3  ", "\xB3\xC0\xC4\xBF", "\xC0\xC4\xC4\xD9"}};
constexpr LogoLetter LetterR = {
    {"\xDA\xC4\xC4\xC4\xBF", "\xB3 \xC4 \xB3", "\xB3 \xDA\xC2\xB4", "\xC0\xC4\xD9\xC0\xD9"}};
constexpr LogoLetter LetterS = {{"\xDA\xC4\xC4\xBF", "\xB3 \xC4\xB4", "\xC3\xC4 \xB3", "\xC0\xC4\xC4\xD9"}};
constexpr LogoLetter LetterT = {{"\xDA\xC4\xC4\xC4\xBF", "\xC0\xBF \xDA\xD9", " \xB3 \xB3 ", " \xC0\xC4\xD9 "}};

// Blank columns after each letter: one inside a word, two between the words.
struct PlacedLetter {
    const LogoLetter* letter;
    int blanksAfter;
};

// clang-format off
constexpr std::array<PlacedLetter, 11> LogoLetters = {{
    {&LetterL, 1}, {&LetterA, 1}, {&LetterS, 1}, {&LetterT, 2},
    {&LetterC, 1}, {&LetterA, 1}, {&LetterL, 1}, {&LetterL, 1}, {&LetterE, 1}, {&LetterR, 1}, {&LetterS, 0},
}};
// clang-format on

// Tops are bright white and bottoms light grey; the cells between are
// shaded from the left: dark grey, then yellow, then bright white.
std::string_view colourOfCell(int row, int column, int width) {
    if (row == 0) return text::SgrBrightWhite;
    if (row == 3) return text::SgrLightGrey;
    if (column == 0) return text::SgrDarkGrey;
    if (column == width - 1) return text::SgrBrightWhite;
    return text::SgrYellow;
}

// Collects the header's bytes and splits physical lines before they grow
// past the limit; the split itself adds "ESC[s" to the line it ends.
struct PhysicalLines {
    std::string bytes;
    std::size_t lineLength = 0;
    std::string_view colour;

    void append(std::string_view piece) {
        bytes.append(piece);
        std::size_t lineEnd = piece.rfind('\n');
        lineLength = lineEnd == std::string_view::npos ? lineLength + piece.size() : piece.size() - lineEnd - 1;
    }
    void split() { append(LineSplit); }
    void appendKeepingLimit(std::string_view piece) {
        if (lineLength + piece.size() + 3 > MaxPhysicalLine) split();
        append(piece);
    }
    void appendCell(char cell, std::string_view cellColour) {
        std::string piece;
        // A blank shows no colour, so it never needs a colour change.
        if (cell != ' ' && cellColour != colour) {
            piece = cellColour;
            colour = cellColour;
        }
        piece += cell;
        appendKeepingLimit(piece);
    }
};

void appendLogoRow(PhysicalLines& lines, int row) {
    for (const PlacedLetter& placed : LogoLetters) {
        std::string_view cells = placed.letter->rows[static_cast<std::size_t>(row)];
        int width = static_cast<int>(cells.size());
        for (int column = 0; column < width; ++column)
            lines.appendCell(cells[static_cast<std::size_t>(column)], colourOfCell(row, column, width));
        for (int blank = 0; blank < placed.blanksAfter; ++blank) lines.appendCell(' ', lines.colour);
    }
}

void appendLogo(PhysicalLines& lines) {
    constexpr std::array<std::string_view, 3> RowStarts = {"\x1b[2;1H\x1b[10C", "\x1b[3;1H\x1b[10C",
                                                           "\x1b[4;1H\x1b[10C"};
    appendLogoRow(lines, 0);
    for (int row = 1; row < 4; ++row) {
        lines.appendKeepingLimit(RowStarts[static_cast<std::size_t>(row - 1)]);
        appendLogoRow(lines, row);
    }
    // The titles' first physical line is long: it starts on a line of its own.
    lines.split();
}

void appendColumnTitles(PhysicalLines& lines) {
    lines.append("\x1b[5;1H\x1b[0;1;30m");
    lines.append(Separator);
    lines.append(" N Lo\x1b[0mG\x1b[0;1miN \x1b[0;1;30mSP\x1b[0me\x1b[0;1me");
    lines.append("D \x1b[0;1;30mA\x1b[0mLi\x1b[0;1mAS\x1b[11C\x1b[0;1;30mLo\x1b[0mCaT\x1b[0;1miON\x1b[0;1;30m/C\x1b[s");
    lines.append("\r\n");
    lines.append("\x1b[u\x1b[0mi\x1b[0;1mTY\x1b[10C\x1b[0;1;30mRe\x1b[0mMaR\x1b[0;1mKS\x1b[5C\x1b[0;1;30mU\x1b[0mP"
                 "\x1b[7C\x1b[0;1;30mD\x1b[0mo\x1b[0;1m");
    lines.append("WN\x1b[7;1H\x1b[0;1;30m");
    lines.append(Separator);
    lines.append(LineSplit);
}

}  // namespace

std::string bulletinHeader() {
    PhysicalLines lines;
    lines.append(LeadIn);
    appendLogo(lines);
    appendColumnTitles(lines);
    return lines.bytes;
}

void writeBulletinHeader(bulletin::Bulletin& bulletin) { bulletin::writeBulletin(bulletin, bulletinHeader()); }

}  // namespace callers
