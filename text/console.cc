#include "text/console.h"

#include <string>

#include "platform/process.h"
#include "platform/temporary_file.h"
#include "text/colours.h"
#include "text/cp437.h"
#include "text/screen.h"

namespace text {
namespace {

struct ConsoleState {
    Screen screen = blankScreen();
    ConsoleForm form = ConsoleForm::Log;
    bool coloursShown = true;
    std::string programName;
    bool quiet = false;
    bool finished = false;
    std::string lastLineAdded;
};

ConsoleState& state() {
    static ConsoleState console;
    return console;
}

std::string foregroundSequence(int colour) { return "\x1b[" + std::to_string(ansiForeground(colour & 15)) + "m"; }

void sendToTerminal(std::string_view bytes) {
    if (state().form == ConsoleForm::Terminal) platform::writeStandardError(bytes);
}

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
                shown += c;
                break;
        }
    }
    sendToTerminal(shown);
}

// The words begin a line of their own, also where a drawn screen left the
// terminal's cursor within a line.
std::string lineStart() {
    const ConsoleState& console = state();
    return console.form == ConsoleForm::Terminal && console.screen.column != 1 ? "\r\n" : "";
}

// The words may hold names from the command line: their control bytes are
// written as escapes, so that the line stays one line.
std::string wordsLine(std::string_view words) {
    return lineStart() + state().programName + ": " + withControlBytesEscaped(words) + "\n";
}

}  // namespace

void answerPendingBreak() {
    platform::PendingStop stop = platform::pendingStop();
    if (!stop.pending || state().finished) return;
    if (stop.userBreak) {
        putBytes("^C\r\n");
        endProgram(platform::ExitUserBreak, {},
                   "interrupted (Ctrl-C) before the bulletin took its place; the old one is kept");
    }
    // Any exit code but 0 writes the log, --quiet or not.
    finishConsole(platform::ExitUserBreak);
    std::string words = "stopped by " + platform::stopDescription(stop) + "; the old bulletin is kept";
    if (std::string left = platform::removeUnfinishedTemporaryFilesSaying(); !left.empty()) words += "; " + left;
    platform::exitProcessByStop(stop, wordsLine(words));
}

void startConsole(ConsoleForm form, bool coloursShown) {
    state().form = form;
    state().coloursShown = coloursShown;
}

void quietConsole() {
    state().form = ConsoleForm::Log;
    state().quiet = true;
}

void consoleClear() {
    answerPendingBreak();
    clearScreen(state().screen);
    sendToTerminal("\x1b[2J\x1b[H");
}

void consoleMoveCursor(int column, int row) {
    answerPendingBreak();
    if (column < 1 || column > ScreenColumns || row < 1 || row > ScreenRows) return;
    moveCursor(state().screen, column, row);
    sendToTerminal("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

void consoleSetColour(int colour) {
    answerPendingBreak();
    state().screen.colour = colour;
    if (state().coloursShown) sendToTerminal(foregroundSequence(colour));
}

void consoleWrite(std::string_view cp437Text) {
    answerPendingBreak();
    putBytes(cp437Text);
}

void consoleEndLine() { consoleWrite("\r\n"); }

void finishConsole(int exitCode) {
    ConsoleState& console = state();
    if (console.finished) return;
    console.finished = true;
    if (console.quiet && exitCode == platform::ExitSuccess) return;
    if (console.form == ConsoleForm::Log) platform::writeStandardError(screenLog(console.screen));
    else if (console.coloursShown) platform::writeStandardError("\x1b[0m");
}

void nameProgram(std::string_view name) { state().programName = name; }
std::string_view programName() { return state().programName; }

void addToLastLine(std::string_view words) {
    std::string& added = state().lastLineAdded;
    if (!added.empty()) added += "; ";
    added += words;
}

void endProgram(int exitCode, std::string_view standardOutputLine, std::string_view words) {
    finishConsole(exitCode);
    std::string all(words);
    for (const std::string& more : {state().lastLineAdded, platform::removeUnfinishedTemporaryFilesSaying()})
        if (!more.empty()) all += (all.empty() ? "" : "; ") + more;
    platform::exitProcess(exitCode, standardOutputLine, all.empty() ? std::string() : wordsLine(all));
}

}  // namespace text
