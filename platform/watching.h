// What a watch (--watch) needs of the system: the signals that end it, notices
// of changed names in directories where the system sends them (inotify;
// ReadDirectoryChangesW), each file's state for the check once a second, the
// time, and the program run again for each refresh.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace platform {

// From now on SIGTERM, SIGINT and SIGHUP (on Windows Ctrl-C, Ctrl-Break and
// closing the console) only ask the watch to end, which it does between
// refreshes. A signal ignored at start stays ignored.
void takeEndRequests();
bool endRequested();

// A directory and the names in it of the files a watch looks after.
struct WatchedDirectory {
    std::string directory;
    std::vector<std::string> names;
    bool operator==(const WatchedDirectory&) const = default;
};
// Notices come for the names in these directories from now on; the same
// list again changes nothing. False when the system sends none, and changes
// are seen by the check of each file's state alone.
bool watchDirectories(const std::vector<WatchedDirectory>& directories);

// What the notices that woke a wait named. A notice names a watched file by
// its name exactly where names that differ in case are different files,
// without case on Windows.
struct Wakening {
    bool watchedFileNamed = false;
    bool otherFileNamed = false;
    bool noticesLost = false;  // the system dropped some: anything may have changed
};
// Waits until a notice comes, an end is asked for, or `milliseconds` pass.
Wakening waitForChanges(int milliseconds);
// Waits until an end is asked for or `milliseconds` pass; notices that come
// meanwhile wait for the next waitForChanges.
void waitForEnd(int milliseconds);

// What the check once a second compares: whether the file is there, which
// file it is, its size, the time it was last written, and the time it last
// changed in any way, which the system sets itself: a rewrite of the same
// size whose write time was set back, or kept to DOS's steps of 2 seconds,
// still counts.
struct FileState {
    bool exists = false;
    FileIdentity identity;
    std::int64_t size = 0;
    std::int64_t writtenNanoseconds = 0;
    std::int64_t changedNanoseconds = 0;
};
FileState fileStateOf(const std::string& path);
inline bool sameState(const FileState& a, const FileState& b) {
    return a.exists == b.exists && a.identity.device == b.identity.device && a.identity.inode == b.identity.inode &&
           a.size == b.size && a.writtenNanoseconds == b.writtenNanoseconds &&
           a.changedNanoseconds == b.changedNanoseconds;
}

// A clock that only goes forward, for the waits.
std::int64_t steadyMilliseconds();
// The local date and time, "2026-12-24 11:05:09".
std::string localDateAndTime();

// One run of this same program with `arguments`, in the same directory and
// environment, to its end. Its standard output and error go where the
// watch's go, or are captured into the record. What the run needed and
// could not have (a pipe, a process) is given back before it returns.
enum class ChildOutput { Shared, Captured };
enum class ChildEnding { Exited, Signalled, NotStarted };
struct ChildRun {
    ChildEnding ending = ChildEnding::Exited;
    // Exited: its exit code; on Windows a crash's is its NTSTATUS
    // (0xC0000005).
    std::uint32_t exitCode = 0;
    // Signalled: the signal's number and the system's name for it.
    int signal = 0;
    std::string signalName;
    // NotStarted: what could not be had, and the system's reason.
    std::string problem;
    std::string standardOutput;
    std::string standardError;
};
// A new process that cannot start the program says so in a line of its own
// that begins with `programName`, and ends with ExitCannotRunAgain.
ChildRun runProgramAgain(std::string_view programName, const std::vector<std::string>& arguments, ChildOutput output);

// The exit code of a refresh whose new process could not start the program
// (the program's file gone meanwhile), as a shell gives for a command it
// cannot run; the process says why on its standard error first.
constexpr int ExitCannotRunAgain = 127;

}  // namespace platform
