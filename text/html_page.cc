#include "text/html_page.h"

#include "text/colours.h"
#include "text/cp437.h"

namespace text {
namespace {

const char* vgaColour(int colour) { return VgaColourOfPcColour[static_cast<std::size_t>(colour)]; }

// A blink as the VGA card blinks: the glyph gone half the time, the
// background kept.
std::string styleSheet() {
    std::string css = "body{margin:0;padding:1em;background:#000}\n"
                      "pre{display:inline-block;margin:0;background:#000;color:#aaaaaa;"
                      "font-family:\"DejaVu Sans Mono\",\"Liberation Mono\",Consolas,\"Courier New\",monospace;"
                      "font-size:16px;line-height:normal}\n";
    for (int colour = 0; colour < 16; ++colour)
        css.append(".f").append(std::to_string(colour)).append("{color:").append(vgaColour(colour)).append("}\n");
    for (int colour = 0; colour < 8; ++colour)
        css.append(".b").append(std::to_string(colour)).append("{background:").append(vgaColour(colour)).append("}\n");
    css += ".k{animation:blink 1.07s step-end infinite}\n"
           "@keyframes blink{50%{color:transparent}}\n"
           "@media (prefers-reduced-motion:reduce){.k{animation:none}}\n";
    return css;
}

// A cell a page need not draw at the end of its row: a blank on black.
bool isPlainBlank(const AnsiCell& cell) {
    return !cell.written || ((cell.glyph == ' ' || cell.glyph == 0) && cell.background == 0);
}

bool rowShowsAnything(const AnsiRow& row) {
    for (const AnsiCell& cell : row)
        if (!isPlainBlank(cell)) return true;
    return false;
}

bool sameLook(const AnsiCell& a, const AnsiCell& b) {
    return a.colour == b.colour && a.background == b.background && a.blinking == b.blinking;
}

void appendClasses(std::string& out, const AnsiCell& cell) {
    out.append("f").append(std::to_string(cell.colour)).append(" b").append(std::to_string(cell.background));
    if (cell.blinking) out += " k";
}

void appendGlyph(std::string& out, std::uint8_t glyph) {
    switch (glyph) {
        case '<':
            out += "&lt;";
            return;
        case '>':
            out += "&gt;";
            return;
        case '&':
            out += "&amp;";
            return;
        default:
            appendUtf8(out, glyph == 0 ? U' ' : cp437Glyph(glyph));
    }
}

// A row as runs of cells that look alike, each a <span>, up to its last cell
// that shows anything; a cell never written is a blank in the page's grey
// on black.
void appendRow(std::string& out, const AnsiRow& row) {
    std::size_t end = row.size();
    while (end > 0 && isPlainBlank(row[end - 1])) --end;
    std::size_t at = 0;
    while (at < end) {
        AnsiCell look = row[at].written ? row[at] : AnsiCell{};
        out += "<span class=\"";
        appendClasses(out, look);
        out += "\">";
        for (; at < end; ++at) {
            AnsiCell cell = row[at].written ? row[at] : AnsiCell{};
            if (!sameLook(cell, look)) break;
            appendGlyph(out, cell.glyph);
        }
        out += "</span>";
    }
}

}  // namespace

std::string htmlPageStart(std::string_view title) {
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    page += "<meta name=\"viewport\" content=\"width=device-width\">\n";
    page.append("<title>").append(title).append("</title>\n<style>\n").append(styleSheet());
    // A line feed right after <pre> is not part of its text: the one here
    // keeps an empty first row.
    page += "</style>\n</head>\n<body>\n<pre>\n";
    return page;
}

void appendPageRow(std::string& out, PageRows& rows, const AnsiRow& row) {
    if (!rowShowsAnything(row)) {
        ++rows.blankRowsWaiting;
        return;
    }
    for (; rows.blankRowsWaiting > 0; --rows.blankRowsWaiting) out += "\n";
    appendRow(out, row);
    out += "\n";
}

std::string htmlPageEnd() { return "</pre>\n</body>\n</html>\n"; }

}  // namespace text
