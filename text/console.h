// The text console of the programs. Every operation updates the screen model;
// in the terminal form it is also sent to standard error at once, in the log
// form the screen is written to standard error when the program ends.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace text {

enum class ConsoleForm { Terminal, Log };

// Chooses the form once, as the program decides it for standard error (see
// options/terminal.h): a terminal gets the terminal form, anything else the
// log form; colours are sent only when they are to be shown.
void startConsole(ConsoleForm form, bool coloursShown);

// For --quiet: the log form whatever standard error is, and no log at all
// when the run ends with success. Called before anything is shown.
void quietConsole();

// A pending user break shows "^C" and a line end and ends the program with
// 255; a pending stop signal (SIGTERM, SIGHUP, ...) writes the console and
// a last line that says so, and ends the program by that signal; without
// either nothing happens.
void answerPendingBreak();

// The loops of the long steps that show nothing on the console (the sort,
// the ranks, the names of a look-up table) run through here when their
// turns take nanoseconds: `turn(at)` for every `at` from 0 to `count`, with a
// pending break answered before every TurnsBetweenBreakChecks of them. A
// thousand such turns take a few milliseconds at most, even on a slow
// machine, and the turns between the checks run as a plain loop, with
// nothing added. A loop whose turns take microseconds (a block read, a row
// of the companions) answers a break at each turn itself.
constexpr std::size_t TurnsBetweenBreakChecks = 1024;
template <typename Turn>
void forEachTurn(std::size_t count, Turn turn) {
    for (std::size_t first = 0; first < count; first += TurnsBetweenBreakChecks) {
        answerPendingBreak();
        std::size_t end = std::min(count, first + TurnsBetweenBreakChecks);
        for (std::size_t at = first; at < end; ++at) turn(at);
    }
}

// A big table made empty elements at once takes its memory from the system
// as they are made, which for a fresh 80 MB may take the better part of a
// second: grown to `count` elements TurnsBetweenBreakChecks at a time, with
// a pending break answered before each.
template <typename Table>
void growAnsweringBreaks(Table& table, std::size_t count) {
    table.reserve(count);
    while (table.size() < count) {
        answerPendingBreak();
        table.resize(std::min(count, table.size() + TurnsBetweenBreakChecks));
    }
}

// Each of these first answers a pending user break.
void consoleClear();
void consoleMoveCursor(int column, int row);
void consoleSetColour(int colour);
void consoleWrite(std::string_view cp437Text);
void consoleEndLine();

// Called once as the program ends, however it ends: the log form writes the
// screen to standard error here.
void finishConsole(int exitCode);

// Words the last line says however the run ends from now on, after its
// own: what the run did otherwise than asked ("TODAY.ans is locked by
// another program: it was replaced by rename ..."). A run that ends with 0
// writes the line for them, also with --quiet.
void addToLastLine(std::string_view words);

// The program's own name, which begins the line of a failure in words.
void nameProgram(std::string_view name);
std::string_view programName();

// Every ending goes through here: the console's log is written, an
// unfinished bulletin removed, `standardOutputLine` (the I/O-error stop's
// line) written, then `words` on a line of their own after the program's
// name ("callers: cannot create ..."), with --quiet too: what failed and
// why, in words a sysop can act on; and the process exits with `exitCode`.
[[noreturn]] void endProgram(int exitCode, std::string_view standardOutputLine = {}, std::string_view words = {});

}  // namespace text
