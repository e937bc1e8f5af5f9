// The text console of the programs. Every operation updates the screen model;
// in the terminal form it is also sent to standard error at once, in the log
// form the screen is written to standard error when the program ends. How
// a run ends, and a break answered at console output, are ending/'s.
#pragma once

#include <string>
#include <string_view>

#include "platform/process.h"

namespace text {

enum class ConsoleForm { Terminal, Log };

// The one decision whether a stream shows the programs' screens as they
// happen, and in colour: a terminal whose TERM is not "dumb", and colours
// unless NO_COLOR is set to something. The console of the three programs
// and bulletin-view both take it from here.
struct TerminalUse {
    bool terminal = false;
    bool colours = false;  // only on a terminal
};
TerminalUse terminalUseOf(platform::StandardStream stream);

// Chooses the form once, as terminalUseOf decides it for standard error: a
// terminal gets the terminal form, anything else the log form; colours are
// sent only when they are to be shown.
void startConsole(ConsoleForm form, bool coloursShown);

// For --quiet: the log form whatever standard error is, and no log at all
// when the run ends with success. Called before anything is shown.
void quietConsole();

void consoleClear();
void consoleMoveCursor(int column, int row);
void consoleSetColour(int colour);
void consoleWrite(std::string_view cp437Text);
void consoleEndLine();

// Called once as the program ends, however it ends: the log form writes the
// screen to standard error here. Whether that has happened.
void finishConsole(int exitCode);
bool consoleFinished();

// What a line written to standard error after the console begins with: a
// line end where a drawn screen left the terminal's cursor within a line.
std::string ownLineStart();

}  // namespace text
