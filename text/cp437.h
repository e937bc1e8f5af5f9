// The CP437 code page: every console and bulletin byte is one of its glyphs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace text {

// The Unicode code point of the glyph that a PC text screen shows for `byte`.
// Byte 0 shows as a blank cell.
char32_t cp437Glyph(std::uint8_t byte);

// A 7-bit ASCII look-alike of the glyph: box lines become "-", "|" and "+",
// blocks and shades "#" or a blank, accented letters their base letter.
char cp437LookAlike(std::uint8_t byte);

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t codePoint);

// Text from the command line for a line on a terminal: each control byte is
// written as an escape ("\x1b"), so that the line stays one line and never
// drives the terminal.
std::string withControlBytesEscaped(std::string_view text);

}  // namespace text
