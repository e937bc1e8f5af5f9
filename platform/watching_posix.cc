#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/change_notices.h"
#include "platform/process.h"
#include "platform/system_posix.h"
#include "platform/this_program.h"
#include "platform/watching.h"

namespace platform {
namespace {

constexpr int EndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// An end asked for by a signal, and the pipe that wakes the wait for it.
volatile sig_atomic_t endAsked = 0;
int wakeReader = -1;
int wakeWriter = -1;

// The directories watched now, each with the number its notices carry.
struct Notices {
    int descriptor = -1;
    bool refused = false;  // the system sends none: not asked again
    bool stale = false;    // a directory went or could not be watched: watched anew
    std::vector<WatchedDirectory> asked;
    std::vector<int> numbers;  // one for each directory asked, -1 when not watched
};

Notices& notices() {
    static Notices watched;
    return watched;
}

void askForEnd(int) {
    int saved = errno;
    endAsked = 1;
    // A full pipe wakes the wait already.
    if (wakeWriter >= 0 && write(wakeWriter, "", 1) < 0) errno = saved;
    errno = saved;
}

bool ignored(int signalNumber) {
    struct sigaction current {};
    return sigaction(signalNumber, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
           current.sa_handler == SIG_IGN;
}

void emptyWakePipe() {
    char bytes[64];
    while (read(wakeReader, bytes, sizeof bytes) > 0) {}
}

void stopNotices(Notices& watched) {
    if (watched.descriptor >= 0) close(watched.descriptor);
    watched.descriptor = -1;
    watched.asked.clear();
    watched.numbers.clear();
    watched.stale = false;
}

// Waits until an end is asked for, `descriptor` turns readable (if it is
// one), or `milliseconds` pass.
void waitForEndOr(int descriptor, int milliseconds) {
    pollfd waits[2] = {{wakeReader, POLLIN, 0}, {descriptor, POLLIN, 0}};
    if (!endRequested()) {
        int ready = poll(waits, descriptor >= 0 ? 2 : 1, milliseconds);
        if (ready < 0 && errno != EINTR) sleepMilliseconds(milliseconds);
    }
    if (wakeReader >= 0) emptyWakePipe();
}

// Two names that differ in case are two files. Two directories asked for
// may be one, and their notices carry one number.
bool namesAWatchedFile(const Notices& watched, int number, std::string_view name) {
    for (std::size_t at = 0; at < watched.asked.size(); ++at) {
        if (watched.numbers[at] != number) continue;
        for (const std::string& each : watched.asked[at].names)
            if (each == name) return true;
    }
    return false;
}

// The child's end of a pipe becomes its standard output or error.
void takeAs(int descriptor, int stream) {
    if (descriptor >= 0 && descriptor != stream) dup2(descriptor, stream);
}

std::int64_t nanosecondsOf(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + static_cast<std::int64_t>(time.tv_nsec);
}

void takeEnding(int status, ChildRun& run) {
    if (WIFSIGNALED(status)) {
        run.ending = ChildEnding::Signalled;
        run.signal = WTERMSIG(status);
        const char* name = strsignal(run.signal);
        run.signalName = name != nullptr ? name : "unknown signal";
    } else {
        run.exitCode = static_cast<std::uint32_t>(WEXITSTATUS(status));
    }
}

void takeProblem(const std::string& what, int error, ChildRun& run) {
    run.ending = ChildEnding::NotStarted;
    run.problem = what + ": " + std::strerror(error);
}

// The two pipes of a captured run, each end -1 until it is made.
struct RunPipes {
    int output[2] = {-1, -1};
    int error[2] = {-1, -1};
};

bool makePipes(RunPipes& pipes) { return pipe(pipes.output) == 0 && pipe(pipes.error) == 0; }

void closeEnd(int& end) {
    if (end >= 0) close(end);
    end = -1;
}

void closePipes(RunPipes& pipes) {
    for (int* ends : {pipes.output, pipes.error}) {
        closeEnd(ends[0]);
        closeEnd(ends[1]);
    }
}

// Everything a captured run writes, until it closes both pipes. The
// readers are closed on the way out, however it ends.
void collect(RunPipes& pipes, ChildRun& run) {
    int* readers[2] = {&pipes.output[0], &pipes.error[0]};
    std::string* texts[2] = {&run.standardOutput, &run.standardError};
    pollfd waits[2] = {{pipes.output[0], POLLIN, 0}, {pipes.error[0], POLLIN, 0}};
    char block[4096];
    while (*readers[0] >= 0 || *readers[1] >= 0) {
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int at = 0; at < 2; ++at) {
            if (waits[at].fd < 0 || waits[at].revents == 0) continue;
            ssize_t got = read(waits[at].fd, block, sizeof block);
            if (got < 0 && errno == EINTR) continue;
            if (got > 0) {
                texts[at]->append(block, static_cast<std::size_t>(got));
            } else {
                closeEnd(*readers[at]);
                waits[at].fd = -1;
            }
        }
    }
    closePipes(pipes);
}

// In the new process: its ends of the pipes become its standard output and
// error, and the program starts as the watch itself started, with the end
// signals as they were then (exec resets the caught ones).
[[noreturn]] void startAgain(const std::string& path, std::vector<char*>& argv, RunPipes& pipes,
                             const std::string& problemStart) {
    takeAs(pipes.output[1], STDOUT_FILENO);
    takeAs(pipes.error[1], STDERR_FILENO);
    for (int end : {pipes.output[0], pipes.output[1], pipes.error[0], pipes.error[1]})
        if (end > STDERR_FILENO) close(end);
    execv(path.c_str(), argv.data());
    std::string problem = problemStart + std::strerror(errno) + "\n";
    writeAll(STDERR_FILENO, problem);
    _exit(ExitCannotRunAgain);
}

}  // namespace

void takeEndRequests() {
    int wake[2];
    if (pipe(wake) == 0) {
        for (int end : wake) fcntl(end, F_SETFD, FD_CLOEXEC);
        for (int end : wake) fcntl(end, F_SETFL, O_NONBLOCK);
        wakeReader = wake[0];
        wakeWriter = wake[1];
    }
    for (int signalNumber : EndSignals) {
        if (ignored(signalNumber)) continue;
        struct sigaction action {};
        action.sa_handler = askForEnd;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(signalNumber, &action, nullptr);
    }
}

// Every other stop signal ends the watch as well, by that signal, once the
// refresh under way has ended (watch::watchAndRefresh).
bool endRequested() { return endAsked != 0 || stopPending(); }

bool watchDirectories(const std::vector<WatchedDirectory>& directories) {
    Notices& watched = notices();
    if (watched.refused) return false;
    if (watched.descriptor >= 0 && !watched.stale && watched.asked == directories) return true;
    stopNotices(watched);
    watched.descriptor = openChangeNotices();
    if (watched.descriptor < 0) {
        watched.refused = true;
        return false;
    }
    watched.asked = directories;
    for (const WatchedDirectory& directory : directories) {
        watched.numbers.push_back(noticeChangesIn(watched.descriptor, directory.directory));
        // Not there now: asked again at the next wait.
        if (watched.numbers.back() < 0) watched.stale = true;
    }
    return true;
}

Wakening waitForChanges(int milliseconds) {
    Notices& watched = notices();
    Wakening wakening;
    waitForEndOr(watched.descriptor, milliseconds);
    if (watched.descriptor < 0) return wakening;
    ChangeNotices read = readChangeNotices(watched.descriptor, [&](int number, std::string_view name) {
        if (namesAWatchedFile(watched, number, name)) wakening.watchedFileNamed = true;
        else wakening.otherFileNamed = true;
    });
    // Only a directory gone needs its notices asked for anew; a queue that
    // ran over asks for a check of every file alone.
    if (read.directoryGone) watched.stale = true;
    wakening.noticesLost = read.lost || read.directoryGone;
    return wakening;
}

void waitForEnd(int milliseconds) { waitForEndOr(-1, milliseconds); }

FileState fileStateOf(const std::string& path) {
    struct stat status;
    FileState state;
    if (stat(path.c_str(), &status) != 0) return state;
    state.exists = true;
    state.identity = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino), true};
    state.size = static_cast<std::int64_t>(status.st_size);
    state.writtenNanoseconds = nanosecondsOf(status.st_mtim);
    state.changedNanoseconds = nanosecondsOf(status.st_ctim);
    return state;
}

std::int64_t steadyMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::string localDateAndTime() {
    time_t now = time(nullptr);
    tm local{};
    char text[32] = {};
    if (localtime_r(&now, &local) != nullptr) strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

ChildRun runProgramAgain(std::string_view programName, const std::vector<std::string>& arguments, ChildOutput output) {
    ChildRun run;
    RunPipes pipes;
    if (output == ChildOutput::Captured && !makePipes(pipes)) {
        int error = errno;
        closePipes(pipes);
        takeProblem("cannot make a pipe", error, run);
        return run;
    }
    std::string path = pathOfThisProgram();
    const std::string problemStart = std::string(programName) + ": cannot run " + path + " again: ";
    std::vector<std::string> words = {programNameAtStart()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child < 0) {
        int error = errno;
        closePipes(pipes);
        takeProblem("cannot start a process", error, run);
        return run;
    }
    if (child == 0) startAgain(path, argv, pipes, problemStart);
    closeEnd(pipes.output[1]);
    closeEnd(pipes.error[1]);
    if (output == ChildOutput::Captured) collect(pipes, run);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    takeEnding(status, run);
    return run;
}

}  // namespace platform
