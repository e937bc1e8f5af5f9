// The process around a program: arguments, environment, current directory,
// the user break and the one way out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Exit codes of the endings a program answers itself: a failure answered on
// the console is not a success. The I/O-error stop exits with its error
// number, a user break with 255. A usage error has the code of sysexits.h
// (EX_USAGE): 2 already means the runtime error 002, file not found.
constexpr int ExitSuccess = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsageError = 64;
constexpr int ExitUserBreak = 255;

// Sets up the process: missing standard streams, the user break (Ctrl-C),
// and the removal of an unfinished bulletin when the process is terminated.
void startProcess();

// The program's arguments, without the program's own name.
std::vector<std::string> programArguments(int argc, char** argv);
// The name the program was started by (its argv[0]), kept by
// programArguments: a watch starts the program again by it.
std::string programNameAtStart();

// The value of an environment variable, empty when it is not set.
std::string environmentValue(std::string_view name);

std::string currentDirectory();

enum class StandardStream { Output, Error };
// Whether the stream goes to a terminal that takes the ANSI sequences (on
// Windows, a console that takes them).
bool isTerminal(StandardStream stream);
void writeStandardError(std::string_view bytes);
// Standard output is for the I/O-error stop's line, the usage text and the
// version only.
void writeStandardOutput(std::string_view bytes);

// No signal is delivered between holdSignals and releaseSignals; one that
// comes meanwhile takes effect after.
void holdSignals();
void releaseSignals();

void sleepMilliseconds(int milliseconds);

// A user break not answered yet. Once the bulletin has taken its name the run
// is done, and a later break changes nothing.
bool userBreakPending();
void stopAnsweringUserBreaks();

// The last step of every ending (text::endProgram makes the others): an
// unfinished bulletin is removed, `standardOutputLine` (the I/O-error stop's
// line) written, then `standardErrorLine` (the failure in words), and the
// process exits with `exitCode`. It takes no memory.
[[noreturn]] void exitProcess(int exitCode, std::string_view standardOutputLine = {},
                              std::string_view standardErrorLine = {});

}  // namespace platform
