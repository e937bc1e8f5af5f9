// How every run ends: the program's name, the last line that says in words
// what failed (or what the run did otherwise than asked), and the end
// itself, with the console written in its form first.
#pragma once

#include <string_view>

#include "platform/process.h"

namespace ending {

// The program's own name, which begins the last line. Set first of all.
void nameProgram(std::string_view name);
std::string_view programName();

// Words the last line says however the run ends from now on, after its
// own: what the run did otherwise than asked ("TODAY.ans is locked by
// another program: it was replaced by rename ..."). A run that ends with 0
// writes the line for them, also with --quiet.
void addToLastLine(std::string_view words);

// Every ending goes through here: the console's log is written, an
// unfinished bulletin removed, `standardOutputLine` (the I/O-error stop's
// line) written, then `words` on a line of their own after the program's
// name ("callers: cannot create ..."), with --quiet too: what failed and
// why, in words a sysop can act on; and the process exits with `exitCode`.
[[noreturn]] void endProgram(int exitCode, std::string_view standardOutputLine = {}, std::string_view words = {});
// The same for a stop: the process ends as the stop would have ended it.
[[noreturn]] void endProgramByStop(const platform::PendingStop& stop, std::string_view words);

}  // namespace ending
