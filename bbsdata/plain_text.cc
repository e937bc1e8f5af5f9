/*
 * Turns a finished bulletin into plain text and derives the name of the file that holds it.
 * plainTextOf plays the bulletin on the 80-column screen and copies what is left there at the end,
 * so text cleared or overwritten on the way does not appear.
 */
#include "bbsdata/plain_text.h"

#include "bbsdata/ansi_screen.h"
#include "platform/cp437.h"
#include "platform/files.h"

namespace bbsdata {
namespace {

bool isUpperCase(char c) { return c >= 'A' && c <= 'Z'; }

bool rowShowsAnything(const std::array<preview::AnsiCell, 80>& row) {
    for (const preview::AnsiCell& cell : row)
        if (cell.written && cell.glyph != ' ') return true;
    return false;
}

}  // namespace

std::string plainTextOf(std::string_view bulletin) {
    preview::AnsiScreen screen = preview::renderAnsi(bulletin);
    // Rows that show nothing are dropped only at the end; those between others stay as empty
    // lines.
    std::size_t rows = screen.rows.size();
    while (rows > 0 && !rowShowsAnything(screen.rows[rows - 1])) --rows;
    std::string text;
    for (std::size_t row = 0; row < rows; ++row) {
        std::string line;
        for (const preview::AnsiCell& cell : screen.rows[row]) line += platform::cp437LookAlike(cell.glyph);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        text += line;
        text += "\r\n";
    }
    return text;
}

std::string companionNameFor(const std::string& bulletinName) {
    std::string directory = platform::directoryPrefixOf(bulletinName);
    std::string name = bulletinName.substr(directory.size());
    // The directory is already cut off, so a dot in it cannot be taken for the extension's.
    std::size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    // Each letter takes the case of the letter in its place, or of the last
    // one where the extension is shorter.
    std::string companion = "asc";
    // TOP.ANS gives TOP.ASC, Top.Ans gives Top.Asc, and top.A gives top.ASC. With no extension to
    // copy from, the letters stay lower case: TOP gives TOP.asc.
    for (std::size_t at = 0; at < companion.size() && !extension.empty(); ++at) {
        char model = at < extension.size() ? extension[at] : extension.back();
        if (isUpperCase(model)) companion[at] = static_cast<char>(companion[at] - 'a' + 'A');
    }
    return directory + stem + "." + companion;
}

}  // namespace bbsdata
