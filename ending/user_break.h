// The user break (Ctrl-C) and the stop signals, answered at the run's next
// step: at every console operation, as DOS notices Ctrl-Break at its next
// console output, and at each turn of a long step.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace ending {

// A pending user break shows "^C" and a line end and ends the program with
// 255; a pending stop signal (SIGTERM, SIGHUP, ...) writes the console and
// a last line that says so, and ends the program by that signal; without
// either, or once the program is ending, nothing happens.
void answerPendingBreak();

// The console as a run writes it: each operation first answers a pending
// break, then does what text/console.h's does.
void consoleClear();
void consoleMoveCursor(int column, int row);
void consoleSetColour(int colour);
void consoleWrite(std::string_view cp437Text);
void consoleEndLine();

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

}  // namespace ending
