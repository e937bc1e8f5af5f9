/*
 * Keeps one model of the PC text screen, and brings the terminal in line with it. Drawing calls
 * change the model first, then pass matching escape sequences or UTF-8 to sendToTerminal, which
 * drops them in the log form. That is why callers need not ask which form is in use. The form, the
 * colour choice and the two end-of-run flags sit beside the model in the same state, which
 * finishConsole reads to decide what is still written.
 */
#include "text/console.h"

#include <string>

#include "platform/process.h"
#include "text/colours.h"
#include "text/cp437.h"
#include "text/screen.h"

namespace text {
namespace {

struct ConsoleState {
    Screen screen = blankScreen();
    ConsoleForm form = ConsoleForm::Log;
    bool coloursShown = true;
    bool quiet = false;
    bool finished = false;
};

ConsoleState& state() {
    static ConsoleState console;
    return console;
}

// Colour 12 gives "\x1b[91m"; the mask keeps a larger number within the table of 16.
std::string foregroundSequence(int colour) { return "\x1b[" + std::to_string(ansiForeground(colour & 15)) + "m"; }

void sendToTerminal(std::string_view bytes) {
    if (state().form == ConsoleForm::Terminal) platform::writeStandardError(bytes);
}

// The bytes are gathered into one string, so a call makes a single write however many glyphs it
// holds.
void putBytes(std::string_view cp437Text) {
    Screen& screen = state().screen;
    std::string shown;
    for (char c : cp437Text) {
        auto byte = static_cast<std::uint8_t>(c);
        switch (writeByte(screen, byte)) {
            case ByteEffect::Shown:
                appendUtf8(shown, cp437Glyph(byte));
                break;
            case ByteEffect::ShownAndWrapped:
                // The PC screen wraps at once after column 80; a terminal
                // would wait for the next character, so the wrap is sent.
                appendUtf8(shown, cp437Glyph(byte));
                shown += "\r\n";
                break;
            case ByteEffect::Bell:
            case ByteEffect::Moved:
                // The terminal acts on these control bytes itself, so they go out raw and not as
                // glyphs.
                shown += c;
                break;
        }
    }
    sendToTerminal(shown);
}

}  // namespace

TerminalUse terminalUseOf(platform::StandardStream stream) {
    TerminalUse use;
    use.terminal = platform::isTerminal(stream) && platform::environmentValue("TERM") != "dumb";
    use.colours = use.terminal && platform::environmentValue("NO_COLOR").empty();
    return use;
}

void startConsole(ConsoleForm form, bool coloursShown) {
    state().form = form;
    state().coloursShown = coloursShown;
}

// Must follow startConsole, which would otherwise set the form again.
void quietConsole() {
    state().form = ConsoleForm::Log;
    state().quiet = true;
}

void consoleClear() {
    clearScreen(state().screen);
    sendToTerminal("\x1b[2J\x1b[H");
}

void consoleMoveCursor(int column, int row) {
    // Positions count from 1; one off the screen is ignored whole, so that model and terminal keep
    // the same cursor.
    if (column < 1 || column > ScreenColumns || row < 1 || row > ScreenRows) return;
    moveCursor(state().screen, column, row);
    sendToTerminal("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

void consoleSetColour(int colour) {
    state().screen.colour = colour;
    if (state().coloursShown) sendToTerminal(foregroundSequence(colour));
}

void consoleWrite(std::string_view cp437Text) { putBytes(cp437Text); }

void consoleEndLine() { consoleWrite("\r\n"); }

void finishConsole(int exitCode) {
    ConsoleState& console = state();
    if (console.finished) return;
    // Set before the returns below, so the first call's exit code decides and later calls write
    // nothing, even after a quiet success.
    console.finished = true;
    if (console.quiet && exitCode == platform::ExitSuccess) return;
    if (console.form == ConsoleForm::Log) platform::writeStandardError(screenLog(console.screen));
    else if (console.coloursShown) platform::writeStandardError("\x1b[0m");
}

bool consoleFinished() { return state().finished; }

std::string ownLineStart() {
    const ConsoleState& console = state();
    return console.form == ConsoleForm::Terminal && console.screen.column != 1 ? "\r\n" : "";
}

}  // namespace text
