// The I/O-error stop: a file operation whose failure the program does not
// answer itself ends the run at once with "Runtime error NNN at SSSS:OOOO."
// on standard output and NNN as the exit code. The place names the call site.
#pragma once

#include <string>
#include <string_view>

namespace ending {

// The place of a call in the source: a default argument of Where::current()
// names the line that calls, not the function that takes it.
struct Where {
    const char* file;
    unsigned line;
    static constexpr Where current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
        return {file, line};
    }
};

// "SSSS:OOOO": the same call site always gives the same place in one build.
std::string stopPlace(const Where& where);
std::string ioErrorStopLine(int errorNumber, const Where& where);

// The stop, after the console and a line that says in words what failed,
// on what, and why ("cannot create /srv/bbs/TOD: No such file or
// directory"), and where it helps what to do.
[[noreturn]] void ioErrorStop(int errorNumber, std::string_view words, const Where& where = Where::current());

// From here on, memory that cannot be had takes the stop with 203 instead of
// aborting the program. Called first of all, before anything is allocated.
void stopTheRunWhenMemoryRunsOut();

}  // namespace ending
