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

void sleepMilliseconds(int milliseconds);

// A stop asked for and not answered yet: Ctrl-C (Ctrl-Break on Windows), or
// on POSIX any signal that may be caught and whose default would end the
// process (SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, ...; not one the
// system sends for a fault of the program's own, nor the SIGPIPE or SIGXFSZ
// that answers one of its own writes, which fails instead), on Windows the
// console closed, a logoff or a shutdown. The handler only notes it; the run
// answers it at its next step. Once the bulletins' commit has begun the run
// is done, and a later stop changes nothing.
struct PendingStop {
    bool pending = false;
    bool userBreak = false;  // Ctrl-C
    int code = 0;            // the signal; on Windows the console's event
};
PendingStop pendingStop();
bool stopPending();
void stopAnsweringStops();
// How a stop reads in a line: "SIGTERM (Terminated)"; "the console
// closing".
std::string stopDescription(const PendingStop& stop);

// The last step of every ending (ending::endProgram makes the others): an
// unfinished bulletin is removed, `standardOutputLine` (the I/O-error stop's
// line) written, then `standardErrorLine` (the failure in words), and the
// process exits with `exitCode`. It takes no memory.
[[noreturn]] void exitProcess(int exitCode, std::string_view standardOutputLine = {},
                              std::string_view standardErrorLine = {});
// The same for a run a stop ended: it ends as the stop would have ended it
// at once, so that the shell, timeout or systemd sees how (on POSIX the
// signal's default action, raised again; on Windows the exit code of a
// process the console's event ended).
[[noreturn]] void exitProcessByStop(const PendingStop& stop, std::string_view standardErrorLine);

}  // namespace platform
