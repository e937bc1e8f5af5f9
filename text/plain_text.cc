#include "text/plain_text.h"

#include "text/ansi_screen.h"
#include "text/cp437.h"

namespace text {
namespace {

bool rowShowsAnything(const AnsiRow& row) {
    for (const AnsiCell& cell : row)
        if (cell.written && cell.glyph != ' ') return true;
    return false;
}

}  // namespace

std::string plainTextOf(std::string_view bulletin) { return plainTextOf(renderAnsi(bulletin)); }

std::string plainTextOf(const AnsiScreen& screen) {
    std::size_t rows = screen.rows.size();
    while (rows > 0 && !rowShowsAnything(screen.rows[rows - 1])) --rows;
    std::string plain;
    for (std::size_t row = 0; row < rows; ++row) {
        std::string line;
        for (const AnsiCell& cell : screen.rows[row]) line += cp437LookAlike(cell.glyph);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        plain += line;
        plain += "\r\n";
    }
    return plain;
}

}  // namespace text
