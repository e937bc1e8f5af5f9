// What the tests share: temporary directories, data files written through the
// record writer, and the real programs run as a sysop would run them.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "boards/record_writer.h"

namespace testsupport {

// Whether the programs were built with the calls only Linux has (unnamed
// temporary files, reserved room, extended attributes), or with the
// fallbacks of other POSIX systems.
#if defined(BULLETINS_GENERIC_POSIX)
constexpr bool LinuxCallsBuilt = false;
#else
constexpr bool LinuxCallsBuilt = true;
#endif

// Who must reach a test's directory: only the account that runs the tests,
// or other accounts as well, which a private TMPDIR (mode 0700, as
// pam_tmpdir gives every account) would keep out.
enum class Reach { ThisAccount, OtherAccounts };

// A directory of its own for one test, removed with everything in it: in
// TMPDIR (or /tmp), and for other accounts in /tmp when they cannot pass
// through TMPDIR.
struct TempDir {
    std::string path;
    explicit TempDir(Reach reach = Reach::ThisAccount);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);
// Once a run paused by the fault hook has made `marker`, writes `bytes` over
// the start of `path` in place, as a BBS rewrites its file, and lets the run
// go on. False if the run never paused or the file could not be written.
bool rewriteWhilePaused(const std::string& marker, const std::string& path, const std::string& bytes);
// Names in a directory, sorted.
std::vector<std::string> directoryEntries(const std::string& path);
// The hidden names of a directory: temporary files a run may have left.
std::vector<std::string> hiddenEntries(const std::string& path);
// What a symbolic link holds, or "(not a link)".
std::string linkTarget(const std::string& path);

// "Runtime error NNN at SSSS:OOOO." and CR LF, the I/O-error stop's line.
testing::AssertionResult isStopLine(const std::string& output, int errorNumber);

// The bytes and modification time of a file, to show it was not touched.
struct FileSnapshot {
    bool exists = false;
    std::string bytes;
    std::int64_t modifiedNanoseconds = 0;
    unsigned mode = 0;
    bool operator==(const FileSnapshot&) const = default;
};
FileSnapshot snapshot(const std::string& path);
void PrintTo(const FileSnapshot& shot, std::ostream* out);
// Every file of a directory, by name.
std::map<std::string, FileSnapshot> snapshotDirectory(const std::string& path);

// A user record read back by the tests themselves, apart from the programs'
// byte reader: a text's length byte runs on, but never past the record.
struct DecodedUser {
    std::string name;
    std::string city;
    std::int32_t uploadBytes = 0;
    std::int32_t downloadBytes = 0;
};
DecodedUser decodeUser(std::string_view record);

std::string lastCalls(const std::vector<recordwriter::LastCall>& calls);
std::string users(const std::vector<recordwriter::User>& users);

struct RunOptions {
    std::vector<std::string> arguments;
    std::string directory;
    // The child's whole environment: nothing is inherited.
    std::vector<std::pair<std::string, std::string>> environment;
    // Limits set in the child before the program starts.
    std::vector<std::pair<int, rlim_t>> limits;
    // Run the program as this user and group (0: as the tests run); only
    // root can switch.
    uid_t user = 0;
    // Standard streams (0, 1, 2) the program starts without, as cron and some
    // BBS event runners start programs.
    std::vector<int> closedStreams;
    // Faults for the preloaded fault hook, as tests/fault_hook_linux.cc reads them
    // ("open:LASTCALL.DAT:3:unlink:LASTCALL.DAT"); empty: none.
    std::string faults;
    // A file the fault hook appends every event of the run to (see
    // tests/fault_hook_linux.cc); empty: none.
    std::string faultTrace;
    // The bytes the program reads on standard input (none: /dev/null).
    std::optional<std::string> input = std::nullopt;
    // Standard output on a pseudo-terminal instead of a pipe; the terminal
    // turns each LF into CR LF.
    bool outputOnTerminal = false;
    // The same for standard error, where the console shows itself.
    bool errorOnTerminal = false;
    // Standard output appended to this file, as `>>bbs.log` does, instead of
    // a pipe; empty: a pipe.
    std::string outputAppendedTo;
    // Signals the program starts with ignored, as nohup and jobs in the
    // background start it.
    std::vector<int> ignoredSignals;
    // A process group of its own, as a shell's job has, so that a signal can
    // reach the program and every process it started, as Ctrl-C does.
    bool ownProcessGroup = false;
};

struct RunResult {
    int exitCode = -1;  // -1 when ended by a signal
    int signal = 0;
    std::string standardOutput;
    std::string standardError;  // the console, without the words below
    // The line a bulletin program writes after its console to say in words
    // why it failed, or that it cut the bulletin's name ("callers: cannot
    // create ..."), without its line end; empty when it wrote none.
    std::string words;
};

// An account without privileges, for what root is never refused: as root the
// directory tree is handed to it, and runs with `user` set to it see what a
// sysop's account would.
uid_t unprivilegedUser(const TempDir& dir);

// A second account besides the sysop's, another one again: two accounts
// for a test that plays the board's owner and a hostile neighbour. Only
// root can act as them.
constexpr uid_t BoardOwner = 65533;
constexpr uid_t OtherAccount = 65534;

// Under qemu's user mode (make check-cross tells the tests so) a few things
// of a real machine do not happen; the tests that need them skip there,
// each saying why.
bool runsUnderEmulation();
// Without the line qemu itself prints for a program that a signal ended
// ("qemu: uncaught target signal 11 (Segmentation fault) - core dumped"),
// which no real machine prints.
std::string withoutEmulatorMessages(const std::string& text);

// A signal's name as the programs say it: "SIGTERM", "SIGRTMIN+1".
std::string signalNameOf(int signalNumber);
// Every signal whose default action ends a process and that it may catch,
// but the last real-time one, which qemu keeps for itself.
std::vector<int> stopSignals();
// The last line of a run that `signalNumber` stopped before its commit.
std::string stopWords(const std::string& program, int signalNumber);

// An account as the programs name it: "nobody (65534)", or its number.
std::string accountNamed(uid_t account);

// What --version prints: the name and version, the copyright, the licence.
std::string versionText(const std::string& program);

std::string programPath(const std::string& name);
// A copy of the program in the test's own directory, for a run as another
// account, which may not reach the build tree (a checkout in a private
// home directory).
std::string programCopiedInto(const TempDir& dir, const std::string& name);
RunResult run(const std::string& program, const RunOptions& options);
// Standard error as the program wrote it: the console, then its words.
std::string standardErrorWithWords(const RunResult& result);

// A run in `directory` with `arguments`, and otherwise as RunOptions starts.
RunOptions optionsIn(const std::string& directory, const std::vector<std::string>& arguments);
// The program of that name in the build, run so; `adjust` sets what else
// the run needs before it starts.
RunResult runIn(const std::string& directory, const std::string& program, const std::vector<std::string>& arguments,
                const std::function<void(RunOptions&)>& adjust = {});

// A program started and not yet waited for, so that several run at once.
struct StartedRun {
    std::string programName;
    bool errorClosed = false;  // started without standard error
    pid_t child = -1;
    int output = -1;
    int error = -1;
};
StartedRun start(const std::string& program, const RunOptions& options);
RunResult finish(StartedRun& started);

}  // namespace testsupport
