#include "text/html_page.h"

#include <array>
#include <cstring>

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

enum class Block : std::uint8_t { None, Solid, Lower, Left, Right, Upper };

// The block glyphs (CP437 0xDB to 0xDF) and the class that paints each.
Block blockOf(std::uint8_t glyph) {
    if (glyph < 0xDB || glyph > 0xDF) return Block::None;
    return static_cast<Block>(glyph - 0xDB + 1);
}

constexpr std::array<std::string_view, 6> BlockClasses = {"", " solid", " lower", " left", " right", " upper"};

// What a run of cells shares, in the bits of a cell's look: colours and
// blinking in bits 0-7, and in bits 8-10 the block class of its glyph.
// Cells of one look go in one <span>; a cell never written looks as a blank
// in the page's grey on black, as its look without the mark of a cell
// written says.
using RunLook = std::uint16_t;
constexpr std::size_t RunLooks = std::size_t{BlockClasses.size()} << 8;

// What a page writes for one glyph: its UTF-8, or the markup that stands
// for it; and the bits of its block class in a run's look.
struct GlyphText {
    std::array<char, 8> bytes{};
    std::uint8_t length = 0;
    RunLook blockBits = 0;
};

GlyphText glyphTextOf(std::uint8_t glyph) {
    std::string text;
    switch (glyph) {
        case '<':
            text = "&lt;";
            break;
        case '>':
            text = "&gt;";
            break;
        case '&':
            text = "&amp;";
            break;
        default:
            appendUtf8(text, glyph == 0 ? U' ' : cp437Glyph(glyph));
    }
    GlyphText made;
    text.copy(made.bytes.data(), text.size());
    made.length = static_cast<std::uint8_t>(text.size());
    made.blockBits = static_cast<RunLook>(static_cast<unsigned>(blockOf(glyph)) << 8);
    return made;
}

// Every glyph's text, made once: a row is then copies of a few bytes each.
const std::array<GlyphText, 256>& glyphTexts() {
    static const std::array<GlyphText, 256> table = [] {
        std::array<GlyphText, 256> all{};
        for (std::size_t glyph = 0; glyph < all.size(); ++glyph)
            all[glyph] = glyphTextOf(static_cast<std::uint8_t>(glyph));
        return all;
    }();
    return table;
}

RunLook runLookOf(AnsiLook look, const GlyphText& glyph) {
    return static_cast<RunLook>((look & 0xFF) | glyph.blockBits);
}

// A cell a page need not draw at the end of its row: a blank on black.
bool isPlainBlank(const AnsiRow& row, std::size_t column) {
    AnsiLook look = row.looks[column];
    std::uint8_t glyph = row.glyphs[column];
    return (look & LookWritten) == 0 || ((glyph == ' ' || glyph == 0) && (look >> 4 & 7) == 0);
}

// The most a row's markup takes: a <span> of the longest classes for every
// cell, each with the longest glyph text, and the row's line feed.
constexpr std::size_t MostRowBytes =
    ScreenColumns * (std::string_view("<span class=\"f15 b7 k solid\"></span>&amp;").size()) + 1;

char* put(char* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

constexpr std::array<std::string_view, 16> ColourNumbers = {"0", "1", "2",  "3",  "4",  "5",  "6",  "7",
                                                            "8", "9", "10", "11", "12", "13", "14", "15"};

// The <span> that begins a run of one look, its classes as the style sheet
// names them.
struct SpanStart {
    std::array<char, 32> bytes{};
    std::uint8_t length = 0;
};

SpanStart spanStartOf(RunLook look) {
    std::string tag = "<span class=\"f";
    tag.append(ColourNumbers[look & 15]).append(" b").append(ColourNumbers[look >> 4 & 7]);
    if ((look & 0x80) != 0) tag += " k";
    tag.append(BlockClasses[look >> 8]).append("\">");
    SpanStart made;
    tag.copy(made.bytes.data(), tag.size());
    made.length = static_cast<std::uint8_t>(tag.size());
    return made;
}

// Every look's <span>, made once: a run then begins with one copy.
const std::array<SpanStart, RunLooks>& spanStarts() {
    static const std::array<SpanStart, RunLooks> table = [] {
        std::array<SpanStart, RunLooks> all{};
        for (std::size_t look = 0; look < all.size(); ++look) all[look] = spanStartOf(static_cast<RunLook>(look));
        return all;
    }();
    return table;
}

// A row as runs of cells that look alike (block glyphs only beside the same
// block glyph), each a <span>, up to its last cell that shows anything, and
// its line feed; written at `at`, which has room for MostRowBytes and the
// whole bytes of a glyph text after them. Returns the end of what it wrote.
char* putRow(char* at, const AnsiRow& row) {
    const std::array<GlyphText, 256>& glyphs = glyphTexts();
    const std::array<SpanStart, RunLooks>& spans = spanStarts();
    std::size_t end = row.cellsDrawnOn;
    while (end > 0 && isPlainBlank(row, end - 1)) --end;
    std::size_t column = 0;
    while (column < end) {
        RunLook shared = runLookOf(row.looks[column], glyphs[row.glyphs[column]]);
        const SpanStart& span = spans[shared];
        std::memcpy(at, span.bytes.data(), span.bytes.size());
        at += span.length;
        for (; column < end; ++column) {
            const GlyphText& glyph = glyphs[row.glyphs[column]];
            if (runLookOf(row.looks[column], glyph) != shared) break;
            std::memcpy(at, glyph.bytes.data(), glyph.bytes.size());
            at += glyph.length;
        }
        at = put(at, "</span>");
    }
    *at++ = '\n';
    return at;
}

bool rowShowsAnything(const AnsiRow& row) {
    for (std::size_t column = 0; column < row.cellsDrawnOn; ++column)
        if (!isPlainBlank(row, column)) return true;
    return false;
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
    out.append(static_cast<std::size_t>(rows.blankRowsWaiting), '\n');
    rows.blankRowsWaiting = 0;
    // Glyph texts and <span>s are copied whole, a few bytes past their end
    // included.
    constexpr std::size_t Slack = sizeof(SpanStart{}.bytes);
    if (rows.rowBytes.size() < MostRowBytes + Slack) rows.rowBytes.resize(MostRowBytes + Slack);
    char* start = rows.rowBytes.data();
    out.append(start, static_cast<std::size_t>(putRow(start, row) - start));
}

std::string htmlPageEnd() { return "</pre>\n</body>\n</html>\n"; }

}  // namespace text
