#include "text/html_page.h"

#include "text/colours.h"
#include "text/cp437.h"

namespace text {
namespace {

const char* vgaColour(int colour) { return VgaColourOfPcColour[static_cast<std::size_t>(colour)]; }

void appendColourRule(std::string& css, const char* prefix, int colour, const char* property) {
    css.append(".").append(prefix).append(std::to_string(colour)).append("{").append(property).append(":");
    css.append(vgaColour(colour)).append("}\n");
}

// A row is the font's own cell: line-height "normal" makes it as high as
// the font's ascent and descent, the height of each span's background, so
// that the backgrounds of one row meet those of the next at any scale (a
// fixed height would not: the browser rounds the font's metrics to device
// pixels, 18.67 to 19.2 CSS pixels at 16px as the scale goes).
//
// The block glyphs are painted as the cell's background in the foreground
// colour and their glyphs left unpainted: an outline's edge falls within a
// device pixel and its smoothing leaves a seam against the next row or
// cell, where backgrounds are snapped to device pixels and meet exactly.
// The glyphs stay in the text for copying and searching.
//
// A blink as the VGA card blinks: the glyph gone half the time, the
// background kept.
std::string styleSheet() {
    std::string css = "body{margin:0;padding:1em;background:#000}\n"
                      "pre{display:inline-block;margin:0;background:#000;color:#aaaaaa;"
                      "font-family:\"DejaVu Sans Mono\",\"Liberation Mono\",Consolas,\"Courier New\",monospace;"
                      "font-size:16px;line-height:normal}\n";
    for (int colour = 0; colour < 16; ++colour) appendColourRule(css, "f", colour, "color");
    for (int colour = 0; colour < 8; ++colour) appendColourRule(css, "b", colour, "background-color");
    css +=
        ".solid{background-image:linear-gradient(currentColor,currentColor)}\n"
        ".upper{background-image:linear-gradient(currentColor 50%,transparent 50%)}\n"
        ".lower{background-image:linear-gradient(transparent 50%,currentColor 50%)}\n"
        ".left{background-image:linear-gradient(to right,currentColor 50%,transparent 50%);background-size:1ch 100%}\n"
        ".right{background-image:linear-gradient(to right,transparent 50%,currentColor 50%);background-size:1ch 100%}\n"
        ".solid,.upper,.lower,.left,.right{-webkit-text-fill-color:transparent}\n";
    css += ".k{animation:blink 1.07s step-end infinite}\n"
           "@keyframes blink{50%{color:transparent}}\n"
           "@media (prefers-reduced-motion:reduce){.k{animation:none}}\n";
    return css;
}

// The class that paints a block glyph (CP437 0xDB to 0xDF), or none.
const char* blockClass(std::uint8_t glyph) {
    switch (glyph) {
        case 0xDB:
            return "solid";
        case 0xDC:
            return "lower";
        case 0xDD:
            return "left";
        case 0xDE:
            return "right";
        case 0xDF:
            return "upper";
        default:
            return nullptr;
    }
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
    return a.colour == b.colour && a.background == b.background && a.blinking == b.blinking &&
           blockClass(a.glyph) == blockClass(b.glyph);
}

void appendClasses(std::string& out, const AnsiCell& cell) {
    out.append("f").append(std::to_string(cell.colour)).append(" b").append(std::to_string(cell.background));
    if (cell.blinking) out += " k";
    if (const char* block = blockClass(cell.glyph)) out.append(" ").append(block);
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

// A row as runs of cells that look alike (block glyphs only beside the same
// block glyph), each a <span>, up to its last cell that shows anything; a
// cell never written is a blank in the page's grey on black.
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
