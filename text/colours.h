// The 16 colours of the PC's text screen and their ANSI numbers: PC colour
// 0-7 is black, blue, green, cyan, red, magenta, brown, grey; ANSI's order
// of the same eight is black, red, green, yellow, blue, magenta, cyan,
// white. The bright half (8-15) is the same order again.
#pragma once

#include <array>
#include <string_view>

namespace text {

// The PC's 16 colours by name, as the consoles set them.
enum class PcColour {
    Black,
    Blue,
    Green,
    Cyan,
    Red,
    Magenta,
    Brown,
    LightGrey,
    DarkGrey,
    LightBlue,
    LightGreen,
    LightCyan,
    LightRed,
    LightMagenta,
    Yellow,
    White,
};
constexpr int numberOf(PcColour colour) { return static_cast<int>(colour); }

// The SGR sequences that the last-callers bulletin selects its colours
// with, each from the defaults: light grey, bright white, dark grey and
// yellow (the bright half is bold).
constexpr std::string_view SgrLightGrey = "\x1b[0m";
constexpr std::string_view SgrBrightWhite = "\x1b[0;1m";
constexpr std::string_view SgrDarkGrey = "\x1b[0;1;30m";
constexpr std::string_view SgrYellow = "\x1b[0;1;33m";

// ANSI's number (0-7) of each of the eight PC colours; the table is its own
// inverse, since each pair of colours only swaps places.
constexpr std::array<int, 8> AnsiColourOfPcColour = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int pcColourOfAnsi(int ansi) { return AnsiColourOfPcColour[static_cast<std::size_t>(ansi & 7)]; }

// The SGR foreground number of a PC colour: 30-37, and 90-97 for the bright
// ones.
constexpr int ansiForeground(int pc) {
    return (pc < 8 ? 30 : 90) + AnsiColourOfPcColour[static_cast<std::size_t>(pc & 7)];
}

// How the VGA card shows each of the 16 PC colours, as CSS writes them.
constexpr std::array<const char*, 16> VgaColourOfPcColour = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

// The SGR background number of one of the eight PC colours: 40-47.
constexpr int ansiBackground(int pc) { return 40 + AnsiColourOfPcColour[static_cast<std::size_t>(pc & 7)]; }

}  // namespace text
