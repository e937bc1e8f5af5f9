// The text console of the programs. Every operation updates the screen model;
// in the terminal form it is also sent to standard error at once, in the log
// form the screen is written to standard error when the program ends.
#pragma once

#include <string_view>

namespace platform {

enum class ConsoleForm { Terminal, Log };

// Chooses the form once: a terminal on standard error (TERM not "dumb") gets
// the terminal form, anything else the log form.
void startConsole();
ConsoleForm consoleForm();

// Each of these first looks for a pending user break: if there is one, the
// console shows "^C" and a line end instead and the program ends with 255.
void consoleClear();
void consoleMoveCursor(int column, int row);
void consoleSetColour(int colour);
void consoleWrite(std::string_view cp437Text);
void consoleEndLine();

// Called once as the program ends, however it ends: the log form writes the
// screen to standard error here.
void finishConsole();

}  // namespace platform
