// The I/O-error stop: a file operation whose failure the program does not
// answer itself ends the run at once with "Runtime error NNN at SSSS:OOOO."
// on standard output and NNN as the exit code. The place names the call site.
#pragma once

#include <source_location>
#include <string>

namespace bbsdata {

// "SSSS:OOOO": the same call site always gives the same place in one build.
std::string stopPlace(const std::source_location& where);
std::string ioErrorStopLine(int errorNumber, const std::source_location& where);

[[noreturn]] void ioErrorStop(int errorNumber,
                              const std::source_location& where = std::source_location::current());

}  // namespace bbsdata
