#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/process.h"
#include "platform/system_posix.h"
#include "platform/temporary_file.h"

namespace platform {
namespace {

volatile sig_atomic_t breakPending = 0;
volatile sig_atomic_t breaksAnswered = 1;

void noteUserBreak(int) { breakPending = 1; }

// What each terminating signal did before the program took it over, so that
// the signal, its cleanup done, ends the process as it would have.
struct sigaction previousActions[NSIG];

bool sentFromOutside(const siginfo_t* info) { return info == nullptr || info->si_code <= 0; }

// A process terminated from outside, or by a fault of its own, takes its
// unfinished bulletin with it. A fault returns to the faulting instruction,
// which faults again under the previous action (a sanitizer's report, or
// the default core dump).
void endOnTermination(int signalNumber, siginfo_t* info, void*) {
    removeUnfinishedTemporaryFiles();
    sigaction(signalNumber, &previousActions[signalNumber], nullptr);
    if (sentFromOutside(info)) raise(signalNumber);
}

// Every signal whose default action ends the process and that a process
// may catch; SIGINT is the user break, SIGPIPE and SIGXFSZ are ignored.
std::vector<int> terminatingSignals() {
    std::vector<int> signals = {SIGHUP,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV,
                                SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS, SIGIO};
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
    signals.push_back(SIGPWR);
#endif
    for (int realTime = SIGRTMIN; realTime <= SIGRTMAX; ++realTime) signals.push_back(realTime);
    return signals;
}

// A signal ignored when the program starts (nohup, an event runner, a job
// in the background) is the caller's choice, and stays ignored.
bool ignoredAtStart(int signalNumber) {
    struct sigaction current {};
    return sigaction(signalNumber, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
           current.sa_handler == SIG_IGN;
}

void installHandler(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, nullptr);
}

void installTerminationHandler(int signalNumber) {
    if (ignoredAtStart(signalNumber)) return;
    struct sigaction action {};
    action.sa_sigaction = endOnTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    sigaction(signalNumber, &action, &previousActions[signalNumber]);
}

// Cron and some event runners start programs with standard streams closed.
// Filled with the null device (or, without one, a directory that takes no
// bytes), descriptors 0 to 2 can never go to a data file or the bulletin.
void openMissingStandardStreams() {
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
        int filler = open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (filler < 0) filler = open("/", O_RDONLY | O_DIRECTORY);
        if (filler >= 0 && filler != stream) {
            dup2(filler, stream);
            close(filler);
        }
    }
}

sigset_t signalsBeforeHolding;

}  // namespace

bool writeAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void startProcess() {
    openMissingStandardStreams();
    if (!ignoredAtStart(SIGINT)) installHandler(SIGINT, noteUserBreak);
    for (int signalNumber : terminatingSignals()) installTerminationHandler(signalNumber);
    // A full disk or a file-size limit is reported by the failed write
    // (stop 101), and a closed pipe on the console ends nothing.
    installHandler(SIGXFSZ, SIG_IGN);
    installHandler(SIGPIPE, SIG_IGN);
}

std::string environmentValue(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    return value == nullptr ? "" : value;
}

std::string currentDirectory() {
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return ".";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

bool isTerminal(StandardStream stream) {
    return isatty(stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

void writeStandardError(std::string_view bytes) { (void)writeAll(STDERR_FILENO, bytes); }

void writeStandardOutput(std::string_view bytes) { (void)writeAll(STDOUT_FILENO, bytes); }

void holdSignals() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &signalsBeforeHolding);
}

void releaseSignals() { sigprocmask(SIG_SETMASK, &signalsBeforeHolding, nullptr); }

void sleepMilliseconds(int milliseconds) {
    struct timespec pause = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

bool userBreakPending() { return breakPending != 0 && breaksAnswered != 0; }

void stopAnsweringUserBreaks() { breaksAnswered = 0; }

void exitProcess(int exitCode, std::string_view standardOutputLine, std::string_view standardErrorLine) {
    removeUnfinishedTemporaryFiles();
    writeStandardOutput(standardOutputLine);
    writeStandardError(standardErrorLine);
    _exit(exitCode);
}

}  // namespace platform
